// Amounts of roubles in the interface's texts.

/** Whole roubles, grouped the way `tag` writes numbers. */
export function formatRoubles(value: number, tag: string): string {
  return new Intl.NumberFormat(tag, { maximumFractionDigits: 0 }).format(Math.round(value));
}
