import { describe, expect, it } from 'vitest';
import { contentHash } from './hash';
import { mergeById, mergeByKey, mergeStoreTexts, recordTime } from './merge';

const envelope = (state: unknown, version = 1) => JSON.stringify({ state, version });
const stateOf = (text: string) => (JSON.parse(text) as { state: Record<string, unknown> }).state;

describe('content hash', () => {
  it.each([
    [null, 'deleted'],
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
    // UTF-16 code units, not bytes: one unit for "é", two for an emoji.
    ['é', '6c0b6c44'],
    ['😀', contentHash('\ud83d\ude00')],
  ])('%j hashes to %s', (value, hash) => {
    expect(contentHash(value)).toBe(hash);
  });
});

describe('time of a record', () => {
  it.each([
    [{ updatedAt: '2026-01-02T00:00:00.000Z', startedAt: '2020-01-01T00:00:00Z' }, Date.UTC(2026, 0, 2)],
    [{ updatedAt: 'not a date', observedAt: '2026-01-03T00:00:00Z' }, Date.UTC(2026, 0, 3)],
    [{ capturedAt: '2026-01-04T00:00:00Z' }, Date.UTC(2026, 0, 4)],
    [{ name: 'no time' }, 0],
    ['text', 0],
  ])('%j is %d', (record, time) => {
    expect(recordTime(record)).toBe(time);
  });
});

describe('merge by id', () => {
  const old = '2026-01-01T00:00:00.000Z';
  const late = '2026-02-01T00:00:00.000Z';
  it.each([
    ['local newer wins', [{ id: 'a', v: 'r', updatedAt: old }], [{ id: 'a', v: 'l', updatedAt: late }], [{ id: 'a', v: 'l', updatedAt: late }]],
    ['remote newer stays', [{ id: 'a', v: 'r', updatedAt: late }], [{ id: 'a', v: 'l', updatedAt: old }], [{ id: 'a', v: 'r', updatedAt: late }]],
    ['a tie goes to local', [{ id: 'a', v: 'r' }], [{ id: 'a', v: 'l' }], [{ id: 'a', v: 'l' }]],
    ['union, remote order first', [{ id: 'b' }, { id: 'a' }], [{ id: 'c' }, { id: 'a' }], [{ id: 'b' }, { id: 'a' }, { id: 'c' }]],
    ['entries without id are dropped', [{ v: 1 }, { id: 1 }], ['x', { id: '1', v: 2 }], [{ id: '1', v: 2 }]],
    ['a missing side counts as empty', undefined, [{ id: 'a' }], [{ id: 'a' }]],
  ])('%s', (_name, remote, local, expected) => {
    expect(mergeById(remote, local)).toEqual(expected);
  });

  it('merge by key replaces falsy remote members and keeps the newer', () => {
    expect(
      mergeByKey(
        { a: { updatedAt: late, v: 'r' }, b: null, c: { updatedAt: old, v: 'r' } },
        { a: { updatedAt: old, v: 'l' }, b: { v: 'l' }, c: { updatedAt: late, v: 'l' }, d: 1 },
      ),
    ).toEqual({ a: { updatedAt: late, v: 'r' }, b: { v: 'l' }, c: { updatedAt: late, v: 'l' }, d: 1 });
  });
});

describe('merge of store texts', () => {
  const old = '2026-01-01T00:00:00.000Z';
  const late = '2026-02-01T00:00:00.000Z';
  it.each([
    [
      'nox-journal-v1',
      { history: [{ id: 's1', startedAt: old }], encounters: [{ id: 'e1' }], activeSession: { id: 'remote' } },
      { history: [{ id: 's2', startedAt: late }], encounters: [], activeSession: null },
      { history: [{ id: 's1', startedAt: old }, { id: 's2', startedAt: late }], encounters: [{ id: 'e1' }], activeSession: { id: 'remote' } },
    ],
    ['nox-loot-v1', { items: [{ id: 'x', n: 1 }], sort: 'value' }, { items: [{ id: 'y' }], sort: 'name' }, { items: [{ id: 'x', n: 1 }, { id: 'y' }], sort: 'name' }],
    ['nox-routes-v1', { waypoints: [{ id: 'w1' }] }, { waypoints: [{ id: 'w2' }] }, { waypoints: [{ id: 'w1' }, { id: 'w2' }] }],
    [
      'nox-knowledge-v1',
      { records: { q1: { status: 'completed', updatedAt: late } }, planning: { favorites: ['a', 'b'], plannedCrafts: [1], activeCrafts: [{ id: 'c1' }], level: 3 } },
      { records: { q1: { status: 'active', updatedAt: old }, q2: { status: 'planned' } }, planning: { favorites: ['b', 'c'], plannedCrafts: [2], activeCrafts: [{ id: 'c2' }] } },
      {
        records: { q1: { status: 'completed', updatedAt: late }, q2: { status: 'planned' } },
        planning: { favorites: ['a', 'b', 'c'], plannedCrafts: [1, 2], activeCrafts: [{ id: 'c1' }, { id: 'c2' }], level: 3 },
      },
    ],
    [
      'nox-inventory-accounting-v1',
      { snapshots: { s1: { capturedAt: old } }, reconciliation: { updatedAt: late, r: 'remote' }, lastDelta: 'remote' },
      { snapshots: { s2: { capturedAt: old } }, reconciliation: { updatedAt: old, r: 'local' }, lastDelta: 'local' },
      { snapshots: { s1: { capturedAt: old }, s2: { capturedAt: old } }, reconciliation: { updatedAt: late, r: 'remote' }, lastDelta: 'remote' },
    ],
    ['nox-preferences-v1', { locale: 'ru', theme: 'dark' }, { locale: 'en' }, { locale: 'en', theme: 'dark' }],
  ])('%s', (key, remote, local, expected) => {
    expect(stateOf(mergeStoreTexts(key, envelope(local, 2), envelope(remote, 1)))).toEqual(expected);
  });

  it('keeps the local version and the local text when either side does not parse', () => {
    expect(JSON.parse(mergeStoreTexts('nox-loot-v1', envelope({}, 2), envelope({}, 1))).version).toBe(2);
    expect(mergeStoreTexts('nox-loot-v1', '{"state":', envelope({ items: [] }))).toBe('{"state":');
    expect(mergeStoreTexts('nox-loot-v1', envelope({ a: 1 }), 'nope')).toBe(envelope({ a: 1 }));
  });
});
