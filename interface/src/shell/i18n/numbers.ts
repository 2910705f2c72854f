// Numbers in the interface's texts: one format per interface language, always grouped.

// The interface's own languages are written here rather than by Intl: the first Intl formatter
// loads the engine's locale data and number code into the page (about 1.5 MiB from the
// dashboard's first figures on), while these languages need only a group and a decimal
// separator. Other tags go through Intl.
const SEPARATORS: Readonly<Record<string, { group: string; decimal: string }>> = {
  'ru-RU': { group: '\u00a0', decimal: ',' },
  'en-US': { group: ',', decimal: '.' },
  'zh-CN': { group: ',', decimal: '.' },
};

// Formatters are costly to create and a journal shows thousands of numbers.
const formats = new Map<string, Intl.NumberFormat>();

function intlFormat(value: number, tag: string, maxFraction: number, minFraction = 0): string {
  const key = `${tag}:${maxFraction}:${minFraction}`;
  let format = formats.get(key);
  if (!format) {
    // Grouping from four digits on in every language: "4 655", not "4655" beside "26 571".
    format = new Intl.NumberFormat(tag, { minimumFractionDigits: minFraction, maximumFractionDigits: maxFraction, useGrouping: 'always' });
    formats.set(key, format);
  }
  return format.format(value);
}

/** "1" added to a string of decimal digits. */
function incremented(digits: string): string {
  let i = digits.length - 1;
  while (i >= 0 && digits[i] === '9') i -= 1;
  if (i < 0) return `1${'0'.repeat(digits.length)}`;
  return `${digits.slice(0, i)}${String(Number(digits[i]) + 1)}${'0'.repeat(digits.length - i - 1)}`;
}

/**
 * Whole and fraction digits of `magnitude` rounded half away from zero to `maxFraction`
 * digits, as Intl rounds: on the shortest decimal that reads back as the same number. Null for
 * what that decimal writes with an exponent.
 */
export function roundedDigits(magnitude: number, maxFraction: number): [string, string] | null {
  const shortest = String(magnitude);
  const match = /^(\d+)(?:\.(\d+))?$/.exec(shortest);
  if (!match) return null;
  const whole = match[1] ?? '';
  let fraction = match[2] ?? '';
  if (fraction.length > maxFraction) {
    const up = (fraction[maxFraction] ?? '0') >= '5';
    fraction = fraction.slice(0, maxFraction);
    if (up) {
      const digits = incremented(whole + fraction);
      const wholeLength = digits.length - fraction.length;
      return [digits.slice(0, wholeLength), digits.slice(wholeLength).replace(/0+$/, '')];
    }
  }
  return [whole, fraction.replace(/0+$/, '')];
}

/** `value` with at most `maxFraction` fraction digits, grouped the way `tag` writes numbers. */
export function formatNumber(value: number, tag: string, maxFraction = 0): string {
  return written(value, tag, maxFraction, 0);
}

/** `value` with exactly `fractionDigits` fraction digits ("4,50" in Russian), grouped as `formatNumber` groups. */
export function formatFixed(value: number, tag: string, fractionDigits: number): string {
  return written(value, tag, fractionDigits, fractionDigits);
}

function written(value: number, tag: string, maxFraction: number, minFraction: number): string {
  const separators = SEPARATORS[tag];
  const digits = separators && Number.isFinite(value) ? roundedDigits(Math.abs(value), maxFraction) : null;
  if (!separators || !digits) return intlFormat(value, tag, maxFraction, minFraction);
  const whole = digits[0];
  const fraction = digits[1].padEnd(minFraction, '0');
  const sign = value < 0 || Object.is(value, -0) ? '-' : '';
  const grouped = whole.replace(/\B(?=(\d{3})+$)/g, separators.group);
  return `${sign}${grouped}${fraction ? `${separators.decimal}${fraction}` : ''}`;
}

/** Whole roubles, grouped the way `tag` writes numbers. */
export function formatRoubles(value: number, tag: string): string {
  return formatNumber(Math.round(value), tag);
}
