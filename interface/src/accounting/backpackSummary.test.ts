import { describe, expect, it } from 'vitest';
import { contentOrder, summarizeBackpack } from './backpackSummary';
import { lootItem } from './testLoot';

describe('backpack summary', () => {
  it('values nested items too but counts only the top level as used, and checks the shapes', () => {
    const items = [
      lootItem('bag', { width: 2, height: 2, value: 1_000, containerGrid: { width: 2, height: 2 } }),
      lootItem('in', { parentId: 'bag', value: 500, stackCount: 2 }),
      lootItem('loose', { value: 300 }),
    ];
    expect(summarizeBackpack({ capacity: 32, gridWidth: 5, items })).toEqual({
      totalValue: 2_300, itemCount: 3, topLevelCount: 2, grid: { width: 5, height: 6, cells: 30 }, used: 5, free: 25, fits: true,
    });
    // Six cells are enough by count, but a 2 × 2 cannot stand in a grid one column wide.
    expect(summarizeBackpack({ capacity: 6, gridWidth: 1, items })).toMatchObject({ free: 1, fits: false });
  });

  it('lists top-level items before nested ones, each by value per cell', () => {
    const items = [
      lootItem('nested-rich', { parentId: 'wide', value: 90_000 }),
      lootItem('wide', { width: 2, value: 10_000, containerGrid: { width: 1, height: 1 } }),
      lootItem('small', { value: 6_000 }),
      lootItem('nested-poor', { parentId: 'wide', value: 1 }),
    ];
    expect(contentOrder(items).map((item) => item.id)).toEqual(['small', 'wide', 'nested-rich', 'nested-poor']);
  });
});
