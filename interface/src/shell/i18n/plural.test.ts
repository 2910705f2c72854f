import { afterEach, describe, expect, test, vi } from 'vitest';
import { pluralForm, type PluralForms } from './plural';

// Each form names its own category, so the chosen form shows which category was picked.
const FORMS: PluralForms = { zero: 'zero', one: 'one', two: 'two', few: 'few', many: 'many', other: 'other' };
const COUNTS = [
  0, 1, 2, 3, 4, 5, 9, 10, 11, 12, 14, 15, 19, 20, 21, 22, 24, 25, 100, 101, 102, 104, 105, 111,
  112, 114, 121, 122, 1000, 1001, 1_000_001, 123_456_782, -1, -2, -5, -11, -21, -0, 0.5, 1.5, 2.5,
  1.0001, 2.0004, 1.0005, 0.1, 21.25, Number.NaN, Number.POSITIVE_INFINITY,
];

describe('pluralForm', () => {
  afterEach(() => vi.restoreAllMocks());

  test('picks the category Intl picks in every interface language', () => {
    for (const tag of ['ru-RU', 'en-US', 'zh-CN']) {
      const intl = new Intl.PluralRules(tag);
      for (const count of COUNTS) expect(pluralForm(count, tag, FORMS), `${tag} ${count}`).toBe(intl.select(count));
    }
  });

  test('falls back to the other form where a language lists no form of its own', () => {
    expect(pluralForm(3, 'ru-RU', { one: 'убийство', other: 'убийств' })).toBe('убийств');
  });

  test('creates no Intl rules for the interface languages, and uses them for other tags', () => {
    const created = vi.spyOn(Intl, 'PluralRules');
    for (const tag of ['ru-RU', 'en-US', 'zh-CN']) pluralForm(2, tag, FORMS);
    expect(created).not.toHaveBeenCalled();
    expect(pluralForm(2, 'cy', FORMS)).toBe('two');
    expect(created).toHaveBeenCalledTimes(1);
  });
});
