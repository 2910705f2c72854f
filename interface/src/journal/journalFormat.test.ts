import { describe, expect, test } from 'vitest';
import { fixed2, signed } from './journalFormat';

describe('journal figures', () => {
  test.each([
    [4.5, 'ru-RU', '4,50'],
    [4.5, 'en-US', '4.50'],
    [1234.567, 'ru-RU', '1\u00a0234,57'],
    [-0.004, 'zh-CN', '-0.00'],
  ])('fixed2(%s, %s) is %s', (value, tag, text) => expect(fixed2(value, tag)).toBe(text));

  test.each([
    [0.25, 2, 'ru-RU', '+0,25'],
    [0, 2, 'en-US', '+0.00'],
    [-0.004, 2, 'ru-RU', '+0,00'],
    [-1.5, 2, 'ru-RU', '-1,50'],
    [-12.4, 0, 'en-US', '-12'],
  ])('signed(%s, %s, %s) is %s', (value, digits, tag, text) => expect(signed(value, digits, tag)).toBe(text));
});
