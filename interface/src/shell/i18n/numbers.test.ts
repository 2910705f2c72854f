import { afterEach, describe, expect, test, vi } from 'vitest';
import { formatFixed, formatNumber, formatRoubles } from './numbers';

const TAGS = ['ru-RU', 'en-US', 'zh-CN'];
const VALUES = [
  0, -0, 1, -1, 7, 999, 1000, -1000, 4655, 26571, 999_999, 1_000_000, -1_234_567, 123_456_789_012,
  0.5, 1.5, 2.5, -0.5, -2.5, 0.05, 0.005, 1.005, 1.045, 1.0049, 2.675, 9.995, 99.95, 999.5,
  999_999.5, -999.995, 0.1 + 0.2, 1 / 3, 2 / 3, 12.3456, 1234.5678, 0.000_001_5, 0.000_000_1,
  Number.MAX_SAFE_INTEGER, 1e21, -1e21, 1.5e300, Number.NaN, Number.POSITIVE_INFINITY,
  Number.NEGATIVE_INFINITY,
];

describe('formatNumber', () => {
  afterEach(() => vi.restoreAllMocks());

  test('writes what Intl writes in every interface language, rounding and grouping included', () => {
    for (const tag of TAGS) {
      for (const maxFraction of [0, 1, 2, 3]) {
        const intl = new Intl.NumberFormat(tag, { maximumFractionDigits: maxFraction, useGrouping: 'always' });
        for (const value of VALUES) {
          expect(formatNumber(value, tag, maxFraction), `${tag} ${maxFraction} ${value}`).toBe(intl.format(value));
        }
      }
    }
    expect(formatRoubles(1_234_567.6, 'ru-RU')).toBe('1\u00a0234\u00a0568');
  });

  test('formatFixed keeps trailing zeros as Intl does with a minimum of fraction digits', () => {
    for (const tag of TAGS) {
      for (const digits of [0, 1, 2, 3]) {
        const intl = new Intl.NumberFormat(tag, { minimumFractionDigits: digits, maximumFractionDigits: digits, useGrouping: 'always' });
        for (const value of VALUES) {
          expect(formatFixed(value, tag, digits), `${tag} ${digits} ${value}`).toBe(intl.format(value));
        }
      }
    }
    expect(formatFixed(4.5, 'ru-RU', 2)).toBe('4,50');
    expect(formatFixed(4.5, 'de-DE', 2)).toBe('4,50');
  });

  test('creates no Intl formatter for the interface languages, and one per other tag', () => {
    const created = vi.spyOn(Intl, 'NumberFormat');
    for (const tag of TAGS) formatNumber(4655.25, tag, 1);
    expect(created).not.toHaveBeenCalled();
    expect(formatNumber(4655.25, 'de-DE', 1)).toBe('4.655,3');
    expect(created).toHaveBeenCalledTimes(1);
  });
});
