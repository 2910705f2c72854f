import { describe, expect, it } from 'vitest';
import { checkRaidForm, formOf, numberOf } from './raidEdit';
import { raid } from './testJournal';

describe('raid edit form', () => {
  it.each([
    ['', 0], ['abc', 0], ['-5', 0], ['12', 12], [' 7 ', 7], ['2,5', 2.5],
  ])('reads %j as %s', (text, value) => {
    expect(numberOf(text)).toBe(value);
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
    ['a fraction', (f: ReturnType<typeof formOf>) => (f.numbers.experience = '10.5'), 'invalidWhole'],
    ['a number over the limit', (f: ReturnType<typeof formOf>) => (f.numbers.lootValue = '100000001'), 'invalidWhole'],
    ['a duration over two days', (f: ReturnType<typeof formOf>) => (f.numbers.durationSec = '172801'), 'invalidDuration'],
  ])('refuses %s', (_, change, error) => {
    expect(edit(change)).toEqual({ error });
  });

  it('stores the trimmed map, zero for nonsense and marks a changed raid manual', () => {
    expect(edit((f) => {
      f.map = '  Лес ';
      f.numbers.aiKills = 'abc';
      f.numbers.durationSec = '172800';
      f.result = 'killed';
    })).toEqual({ raid: { ...original, map: 'Лес', aiKills: 0, durationSec: 172_800, result: 'killed', dataQuality: 'manual' } });
  });

  it('keeps an unchanged raid as it was', () => {
    expect(edit(() => undefined)).toEqual({ raid: original });
  });
});
