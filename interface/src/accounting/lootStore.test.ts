// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { MAX_LOOT_ITEMS } from './backpack';
import { LOOT_KEY, useLoot } from './lootStore';
import { lootItem } from './testLoot';

const stored = () => JSON.parse(localStorage.getItem(LOOT_KEY) ?? 'null') as { state: Record<string, unknown>; version: number };

describe('backpack store', () => {
  beforeEach(() => useLoot.setState({ capacity: 30, gridWidth: 5, items: [] }));

  it('clamps capacity and grid width to whole numbers in range and ignores what is not a number', () => {
    const cases: [number, number, number, number][] = [
      // capacity in, grid width in, capacity out, width out
      [0, 0, 1, 1],
      [250, 21, 100, 20],
      [32.6, 4.4, 33, 4],
      [NaN, Infinity, 33, 4],
    ];
    for (const [capacity, width, capacityOut, widthOut] of cases) {
      useLoot.getState().setCapacity(capacity);
      useLoot.getState().setGridWidth(width);
      expect([useLoot.getState().capacity, useLoot.getState().gridWidth]).toEqual([capacityOut, widthOut]);
    }
  });

  it('writes the whole envelope on each change, without the operations', () => {
    useLoot.getState().addItem(lootItem('a'));
    useLoot.getState().setCapacity(12);
    expect(stored()).toEqual({ version: 1, state: { capacity: 12, gridWidth: 5, items: [lootItem('a')] } });
  });

  it('reads a stored envelope loosely', async () => {
    localStorage.setItem(LOOT_KEY, JSON.stringify({ version: 1, state: { capacity: 'big', gridWidth: 50, items: [lootItem('a'), { id: 'broken' }] } }));
    await useLoot.persist.rehydrate();
    const { capacity, gridWidth, items } = useLoot.getState();
    expect({ capacity, gridWidth, items }).toEqual({ capacity: 30, gridWidth: 20, items: [lootItem('a')] });
  });

  it('refuses the item after the last allowed one', () => {
    useLoot.setState({ items: Array.from({ length: MAX_LOOT_ITEMS - 1 }, (_, index) => lootItem(`i${index}`)) });
    expect(useLoot.getState().addItem(lootItem('last'))).toBe(true);
    expect(useLoot.getState().addItem(lootItem('over'))).toBe(false);
    expect(useLoot.getState().items).toHaveLength(MAX_LOOT_ITEMS);
  });

  it('clears and restores with nesting, keeping what was added in between', () => {
    const bag = lootItem('bag', { containerGrid: { width: 1, height: 1 } });
    useLoot.setState({ items: [bag, lootItem('in', { parentId: 'bag' })] });
    const cleared = useLoot.getState().clear();
    expect(useLoot.getState().items).toEqual([]);
    useLoot.getState().addItem(lootItem('new'));
    useLoot.getState().restoreItems(cleared);
    expect(useLoot.getState().items.map((item) => [item.id, item.parentId])).toEqual([['bag', undefined], ['in', 'bag'], ['new', undefined]]);
  });

  it('moves an item only when the move is allowed', () => {
    useLoot.setState({ items: [lootItem('bag', { containerGrid: { width: 1, height: 1 } }), lootItem('a'), lootItem('b')] });
    expect(useLoot.getState().moveItem('a', 'bag')).toEqual({ moved: true });
    expect(useLoot.getState().moveItem('b', 'bag')).toEqual({ moved: false, reason: 'noRoom' });
    expect(useLoot.getState().items.map((item) => item.parentId)).toEqual([undefined, 'bag', undefined]);
    expect(useLoot.getState().moveItem('a', null)).toEqual({ moved: true });
    expect(useLoot.getState().items[1]).toEqual(lootItem('a'));
  });
});
