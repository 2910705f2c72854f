// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PREFERENCES } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import type { JsonRecord } from '../shell/bridge';
import { startBackpackSaving } from './backpackSaving';
import { useLoot } from './lootStore';
import { lootItem } from './testLoot';

describe('saving the backpack to the core', () => {
  const saved: JsonRecord[] = [];
  let outcome: () => Promise<unknown> = () => Promise.resolve(null);
  let stop = () => {};

  beforeEach(() => {
    vi.useFakeTimers();
    saved.length = 0;
    outcome = () => Promise.resolve(null);
    useLoot.setState({ capacity: 30, gridWidth: 5, items: [] });
    usePreferences.setState({ ...DEFAULT_PREFERENCES, resourceMode: 'optimized' });
    stop = startBackpackSaving((record) => {
      saved.push(record);
      return outcome();
    });
  });
  afterEach(() => {
    stop();
    vi.useRealTimers();
  });

  it('saves once after the pause of the performance mode, each change restarting it', () => {
    useLoot.getState().addItem(lootItem('a'));
    vi.advanceTimersByTime(900);
    useLoot.getState().setCapacity(12);
    vi.advanceTimersByTime(900);
    expect(saved).toEqual([]);
    vi.advanceTimersByTime(100);
    expect(saved).toHaveLength(1);
    expect(saved[0]).toMatchObject({ id: 'current-backpack', containerType: 'backpack', capacity: 12, items: [lootItem('a')], source: 'confirmed-local' });
    expect(saved[0]?.capturedAt).toMatch(/^\d{4}-\d\d-\d\dT.*Z$/);
  });

  it('skips changes that leave capacity and items as saved, such as the grid width', () => {
    useLoot.getState().addItem(lootItem('a'));
    vi.advanceTimersByTime(1000);
    useLoot.getState().setGridWidth(4);
    vi.advanceTimersByTime(5000);
    expect(saved).toHaveLength(1);
  });

  it('saves the same content again with the next change after a failed save', async () => {
    outcome = () => Promise.reject(new Error('database is locked'));
    useLoot.getState().addItem(lootItem('a'));
    await vi.advanceTimersByTimeAsync(1000);
    outcome = () => Promise.resolve(null);
    useLoot.getState().setGridWidth(4);
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved).toHaveLength(2);
    expect(saved[1]?.items).toEqual([lootItem('a')]);
  });
});
