// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { gameEventHooks } from '../journal/gameEventHooks';
import type { JsonRecord } from '../shell/bridge';
import { installAccountingHooks } from './accountingHooks';
import { ACCOUNTING_KEY, setAccountingEnvironment, useInventoryAccounting } from './accountingStore';
import { emptyAccounting, type StashObservation } from './inventoryAccounting';

const observation = (key: string, itemId: string, count = 1, container = 'stash'): StashObservation => ({
  key, itemId, name: itemId, count, foundInRaid: true, container, confidence: 90, observedAt: '2026-01-01T00:00:00.000Z',
});

let clock = 1_700_000_000_000;
const saved: JsonRecord[] = [];
let saveOutcome: () => Promise<unknown> = () => Promise.resolve(null);
let owned: Record<string, number> | null = null;
const state = () => useInventoryAccounting.getState();

beforeEach(() => {
  localStorage.clear();
  saved.length = 0;
  owned = null;
  saveOutcome = () => Promise.resolve(null);
  setAccountingEnvironment({
    now: () => clock,
    uuid: () => 'session-1',
    saveSnapshot: (record) => {
      saved.push(record);
      return saveOutcome();
    },
    writeOwnedCounts: (counts) => {
      owned = counts;
    },
  });
  useInventoryAccounting.setState({ ...emptyAccounting(), sync: null });
});

describe('stash synchronisation session', () => {
  it('keeps the first sighting of each key and counts frames and duplicates only while running', () => {
    state().noteFrame(true);
    expect(state().observeStashItem(observation('k1', 'a'))).toBe(false);
    state().beginStashSync();
    expect(state().sync).toMatchObject({ id: 'session-1', observations: {}, frames: 0, duplicates: 0 });
    expect(state().observeStashItem(observation('k1', 'a'))).toBe(true);
    expect(state().observeStashItem({ ...observation('k1', 'b') })).toBe(false);
    state().noteFrame(false);
    state().noteFrame(true);
    expect(state().sync).toMatchObject({ frames: 2, duplicates: 1 });
    expect(state().sync?.observations.k1?.itemId).toBe('a');
  });

  it('finishing replaces the stash, saves it in the core, gives the change and resets reconciliation', async () => {
    state().replaceContainer('stash', [observation('old1', 'a', 2), observation('old2', 'b', 1)], 'stash-resync');
    state().requireReconciliation('trader-or-flea-transaction');
    state().beginStashSync();
    state().observeStashItem(observation('k1', 'a', 5));
    state().observeStashItem(observation('k2', 'c', 1));
    clock += 1000;
    const snapshot = await state().finishStashSync();
    expect(snapshot).toMatchObject({ id: `stash-${clock}`, container: 'stash', source: 'stash-resync' });
    expect(saved).toEqual([
      { id: `stash-${clock}`, capturedAt: new Date(clock).toISOString(), containerType: 'stash', capacity: 2, items: snapshot?.items, source: 'stash-resync' },
    ]);
    expect(state().sync).toBeNull();
    expect(state().snapshots.stash?.items.map((item) => item.key)).toEqual(['k1', 'k2']);
    expect(state().lastDelta).toEqual([
      { itemId: 'a', before: 2, after: 5, delta: 3 },
      { itemId: 'b', before: 1, after: 0, delta: -1 },
      { itemId: 'c', before: 0, after: 1, delta: 1 },
    ]);
    expect(state().reconciliation).toEqual({ required: false, reasons: [], updatedAt: new Date(clock).toISOString() });
    expect(owned).toEqual({ a: 5, c: 1 });
  });

  it('finishing with nothing observed keeps the previous stash; without a session it does nothing', async () => {
    expect(await state().finishStashSync()).toBeNull();
    state().replaceContainer('stash', [observation('old', 'a')], 'stash-resync');
    state().beginStashSync();
    expect(await state().finishStashSync()).toBeNull();
    expect(state().sync).toBeNull();
    expect(state().snapshots.stash?.items).toHaveLength(1);
    expect(saved).toEqual([]);
  });

  it('a failed save leaves everything as it was and the session open for another try', async () => {
    state().beginStashSync();
    state().observeStashItem(observation('k1', 'a'));
    saveOutcome = () => Promise.reject(new Error('database is locked'));
    await expect(state().finishStashSync()).rejects.toThrow('database is locked');
    expect(state().snapshots.stash).toBeUndefined();
    expect(state().sync?.observations.k1).toBeDefined();
    saveOutcome = () => Promise.resolve(null);
    expect(await state().finishStashSync()).not.toBeNull();
  });

  it('limits the saved record to 500 items and a capacity of 1..500', async () => {
    state().beginStashSync();
    for (let index = 0; index < 501; index += 1) state().observeStashItem(observation(`k${index}`, 'a'));
    await state().finishStashSync();
    expect(saved[0]).toMatchObject({ capacity: 500 });
    expect(saved[0]?.items).toHaveLength(500);
    expect(state().snapshots.stash?.items).toHaveLength(501);
  });

  it('cancelling drops the session', () => {
    state().beginStashSync();
    state().cancelStashSync();
    expect(state().sync).toBeNull();
  });
});

describe('raids and reconciliation', () => {
  const carry = () => {
    state().replaceContainer('backpack', [observation('b1', 'bolts', 1, 'backpack')], 'manual-ocr');
    state().replaceContainer('secure', [observation('s1', 'gpu', 1, 'secure')], 'manual-ocr');
    state().replaceContainer('stash', [observation('st', 'salewa', 3)], 'stash-resync');
    state().captureRaidLoadout();
  };

  it('captures the loadout in container order', () => {
    carry();
    expect(state().raidLoadout.map((item) => item.key)).toEqual(['s1', 'b1']);
  });

  it('after a death keeps only the secure container, no longer found in raid', () => {
    carry();
    clock += 5000;
    state().applyRaidResult('killed');
    const { snapshots, raidLoadout, reconciliation } = state();
    expect(Object.keys(snapshots).sort()).toEqual(['secure', 'stash']);
    expect(snapshots.secure).toMatchObject({ id: `secure-raid-${clock}`, source: 'raid-reconciliation' });
    expect(snapshots.secure?.items).toEqual([{ ...observation('s1', 'gpu', 1, 'secure'), foundInRaid: false }]);
    expect(raidLoadout).toEqual([]);
    expect(reconciliation).toMatchObject({ required: true, reasons: ['raid:killed'] });
    expect(owned).toEqual({ gpu: 1, salewa: 3 });
  });

  it('after survival keeps the whole loadout in the secure snapshot; an empty loadout leaves none', () => {
    carry();
    state().applyRaidResult('survived');
    expect(state().snapshots.secure?.items.map((item) => item.key)).toEqual(['s1', 'b1']);
    state().applyRaidResult('run-through');
    expect(state().snapshots.secure).toBeUndefined();
    expect(state().reconciliation.reasons).toEqual(['raid:survived', 'raid:run-through']);
  });

  it('adds a reason once and keeps the last 20', () => {
    state().requireReconciliation('a');
    state().requireReconciliation('a');
    expect(state().reconciliation.reasons).toEqual(['a']);
    for (let index = 0; index < 25; index += 1) state().requireReconciliation(`r${index}`);
    expect(state().reconciliation.reasons).toHaveLength(20);
    expect(state().reconciliation.reasons.at(-1)).toBe('r24');
  });

  it('persists everything but the running session', () => {
    state().beginStashSync();
    state().requireReconciliation('x');
    const stored = JSON.parse(localStorage.getItem(ACCOUNTING_KEY) ?? '{}') as { state: Record<string, unknown>; version: number };
    expect(stored.version).toBe(1);
    expect(Object.keys(stored.state).sort()).toEqual(['lastDelta', 'raidLoadout', 'reconciliation', 'snapshots']);
  });

  it('game events reach the store through the journal hooks', async () => {
    carry();
    useInventoryAccounting.setState({ raidLoadout: [] });
    installAccountingHooks();
    gameEventHooks().captureRaidLoadout();
    gameEventHooks().requireReconciliation('trader-or-flea-transaction');
    await expect.poll(() => state().raidLoadout.length).toBe(2);
    await expect.poll(() => state().reconciliation.reasons).toEqual(['trader-or-flea-transaction']);
  });
});
