import { describe, expect, test } from 'vitest';
import { axisTimeLabel, fixed2, signed } from './journalFormat';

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

  test('a chart within one day labels its axis with times, a longer one with dates', () => {
    const oneDay = axisTimeLabel('2026-12-15T10:00:00Z', '2026-12-15T12:30:00Z', 'ru-RU');
    expect(oneDay('2026-12-15T11:00:00Z')).toMatch(/^\d\d:00$/);
    const days = axisTimeLabel('2026-12-13T10:00:00Z', '2026-12-15T12:30:00Z', 'en-US');
    expect(days('2026-12-14T11:00:00Z')).toBe('Dec 14');
    expect(oneDay('')).toBe('');
  });
});
