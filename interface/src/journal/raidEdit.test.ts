import { describe, expect, it } from 'vitest';
import { checkRaidForm, formOf, wholeNumberOf } from './raidEdit';
import { raid } from './testJournal';

describe('raid edit form', () => {
  it.each([
    ['', 0], [' 7 ', 7], ['12', 12], ['310,000', 310_000], ['1,000,000', 1_000_000], ['310 000', 310_000],
    ['310\u00a0000', 310_000], ['1\u202f000\u202f000', 1_000_000], ['1.000.000', 1_000_000], ['007', 7],
  ])('reads %j as %s', (text, value) => {
    expect(wholeNumberOf(text)).toBe(value);
  });

  it.each([
    'abc', '-5', '0x10', '1e3', '2,5', '10.5', '+3', '1,00', '1,000.000', '1 000,000', '1,,000', ',000', '1000,000', '1 000 0',
  ])('refuses %j', (text) => {
    expect(wholeNumberOf(text)).toBeNull();
  });

  const original = raid({ pmcKills: 1, dataQuality: 'ocr' });
  const edit = (change: (form: ReturnType<typeof formOf>) => void) => {
    const form = formOf(original);
    change(form);
    return checkRaidForm(original, form);
  };

  it.each([
    ['a blank map', (f: ReturnType<typeof formOf>) => (f.map = '   '), 'invalidMap'],
    ['a map over 100 characters', (f: ReturnType<typeof formOf>) => (f.map = 'x'.repeat(101)), 'invalidMap'],
  ])('refuses %s', (_, change, error) => {
    expect(edit(change)).toEqual({ error });
  });

  it.each([
    ['a fraction', 'experience', '10.5', 'invalidWhole'],
    ['a hexadecimal number', 'pmcKills', '0x10', 'invalidWhole'],
    ['words', 'aiKills', 'abc', 'invalidWhole'],
    ['a number over the limit', 'lootValue', '100 000 001', 'invalidWhole'],
    ['a duration over two days', 'durationSec', '172801', 'invalidDuration'],
  ] as const)('refuses %s, naming the field', (_, field, text, error) => {
    expect(edit((f) => (f.numbers[field] = text))).toEqual({ error, field });
  });

  it('stores the trimmed map and grouped figures, and marks a changed raid manual', () => {
    expect(edit((f) => {
      f.map = '  Лес ';
      f.numbers.aiKills = '';
      f.numbers.lootValue = '1,000,000';
      f.numbers.durationSec = '172 800';
      f.result = 'killed';
    })).toEqual({
      raid: { ...original, map: 'Лес', aiKills: 0, lootValue: 1_000_000, durationSec: 172_800, result: 'killed', dataQuality: 'manual' },
    });
  });

  it('keeps an unchanged raid as it was', () => {
    expect(edit(() => undefined)).toEqual({ raid: original });
  });
});
