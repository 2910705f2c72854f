// Numbers in the interface's texts: one format per interface language, always grouped.

// Formatters are costly to create and a journal shows thousands of numbers.
const formats = new Map<string, Intl.NumberFormat>();

/** `value` with at most `maxFraction` fraction digits, grouped the way `tag` writes numbers. */
export function formatNumber(value: number, tag: string, maxFraction = 0): string {
  const key = `${tag}:${maxFraction}`;
  let format = formats.get(key);
  if (!format) {
    // Grouping from four digits on in every language: "4 655", not "4655" beside "26 571".
    format = new Intl.NumberFormat(tag, { maximumFractionDigits: maxFraction, useGrouping: 'always' });
    formats.set(key, format);
  }
  return format.format(value);
}

/** Whole roubles, grouped the way `tag` writes numbers. */
export function formatRoubles(value: number, tag: string): string {
  return formatNumber(Math.round(value), tag);
}
