// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  applyLearnedChoice, learnedChoiceCount, LEARNING_KEY, MAX_LEARNED_CHOICES, readLearnedChoices, recordLearnedChoice,
} from './learnedMatches';

const print = { hash: 0xabcn, averageHash: 0n, centerHash: 0xffffffffffffffffn };
const key = 'abc:0:ffffffffffffffff';

beforeEach(() => localStorage.clear());

describe('recording confirmations', () => {
  it('counts repeated confirmations of one item and starts again for another', () => {
    recordLearnedChoice(print, 'item-a', new Date('2026-01-01T00:00:00Z'));
    recordLearnedChoice(print, 'item-a', new Date('2026-01-02T00:00:00Z'));
    expect(readLearnedChoices()[key]).toEqual({ itemId: 'item-a', confirmations: 2, updatedAt: '2026-01-02T00:00:00.000Z' });
    recordLearnedChoice(print, 'item-b', new Date('2026-01-03T00:00:00Z'));
    expect(readLearnedChoices()[key]).toMatchObject({ itemId: 'item-b', confirmations: 1 });
    expect(JSON.parse(localStorage.getItem(LEARNING_KEY) ?? '{}').schema).toBe(1);
  });

  it('keeps the newest 2000 choices', () => {
    const choices = Object.fromEntries(
      Array.from({ length: MAX_LEARNED_CHOICES }, (_, i) => [`${i.toString(16)}:0:0`, {
        itemId: `item-${i}`, confirmations: 1, updatedAt: new Date(Date.UTC(2026, 0, 1, 0, 0, MAX_LEARNED_CHOICES - i)).toISOString(),
      }]),
    );
    localStorage.setItem(LEARNING_KEY, JSON.stringify({ schema: 1, choices }));
    recordLearnedChoice(print, 'item-new', new Date('2026-02-01T00:00:00Z'));
    const kept = readLearnedChoices();
    expect(learnedChoiceCount()).toBe(MAX_LEARNED_CHOICES);
    expect(kept[key]?.itemId).toBe('item-new');
    // The last entry was written with the oldest time.
    expect(kept[`${(MAX_LEARNED_CHOICES - 1).toString(16)}:0:0`]).toBeUndefined();
    expect(kept['0:0:0']).toBeDefined();
  });

  it.each([['not JSON', '{'], ['another schema', '{"schema":2,"choices":{}}'], ['no choices', '{"schema":1}']])(
    'reads an unreadable table (%s) as empty and replaces it',
    (_name, text) => {
      localStorage.setItem(LEARNING_KEY, text);
      expect(learnedChoiceCount()).toBe(0);
      recordLearnedChoice(print, 'item-a');
      expect(learnedChoiceCount()).toBe(1);
    },
  );
});

describe('reordering candidates', () => {
  const candidates = ['a', 'b', 'learned', 'd', 'e'].map((itemId, index) => ({ itemId, confidence: 80 - index * 10 + (itemId === 'learned' ? 1 : 0) }));
  const learned = (itemId: string) => ({ [key]: { itemId, confirmations: 1, updatedAt: '2026-01-01T00:00:00.000Z' } });

  it('moves the learned item to the front with confidence at least 96', () => {
    const reordered = applyLearnedChoice(learned('learned'), print, candidates);
    expect(reordered.map((candidate) => candidate.itemId)).toEqual(['learned', 'a', 'b', 'd', 'e']);
    expect(reordered[0]?.confidence).toBe(96);
    const confident = candidates.map((candidate) => (candidate.itemId === 'learned' ? { ...candidate, confidence: 99 } : candidate));
    expect(applyLearnedChoice(learned('learned'), print, confident)[0]?.confidence).toBe(99);
  });

  it.each([
    ['the learned item is already first', learned('a')],
    ['the learned item is not a candidate', learned('zzz')],
    ['nothing is learned for this picture', {}],
  ])('leaves the list as it is when %s', (_name, choices) => {
    expect(applyLearnedChoice(choices, print, candidates)).toEqual(candidates);
  });
});
