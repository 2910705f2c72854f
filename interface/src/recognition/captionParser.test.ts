import { describe, expect, it } from 'vitest';
import { mergeSignals, parseCaption } from './captionParser';

describe('parseCaption', () => {
  it.each([
    ['Ammo box x60', { stackCount: 60, signals: ['stack'], confidence: 40 }],
    ['x 12 rounds', { stackCount: 12, signals: ['stack'], confidence: 40 }],
    ['×5', { stackCount: 5, signals: ['stack'], confidence: 30 }],
    ['X0', { signals: [], confidence: 0 }],
    ['box60 x12345', { signals: [], confidence: 10 }],
    ['Armor 35,5 / 40', { durability: 35.5, maxDurability: 40, signals: ['durability'], confidence: 40 }],
    ['Helmet 4|/4|', { durability: 41, maxDurability: 41, signals: ['durability'], confidence: 40 }],
    ['12/10', { signals: [], confidence: 10 }],
    ['0/0', { signals: [], confidence: 0 }],
    ['1234/40', { signals: [], confidence: 10 }],
    ['Salewa FIR', { foundInRaid: true, signals: ['fir'], confidence: 40 }],
    ['firearm', { signals: [], confidence: 10 }],
    ['Found   in  raid', { foundInRaid: true, signals: ['fir'], confidence: 40 }],
    ['Найдено в рейде', { foundInRaid: true, signals: ['fir'], confidence: 40 }],
    ['x3 70.5/80 fir', { stackCount: 3, durability: 70.5, maxDurability: 80, foundInRaid: true, signals: ['stack', 'durability', 'fir'], confidence: 100 }],
    ['  ', { signals: [], confidence: 0 }],
  ])('%j', (text, expected) => {
    expect(parseCaption(text)).toEqual({ rawText: text, ...expected });
  });
});

describe('mergeSignals', () => {
  it('replaces only what the caption has', () => {
    const item = { id: 'salewa', stackCount: 1, durability: 10, maxDurability: 50, foundInRaid: false };
    expect(mergeSignals(item, parseCaption('x4'))).toEqual({ ...item, stackCount: 4 });
    expect(mergeSignals(item, parseCaption('30/40 FIR'))).toEqual({ ...item, durability: 30, maxDurability: 40, foundInRaid: true });
    expect(mergeSignals(item, parseCaption('nothing'))).toEqual(item);
    expect(item.stackCount).toBe(1);
  });
});
