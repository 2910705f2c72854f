// Figures of the loot view's backpack panel, derived from the backpack store's state.

import { freeCells, topLevelItems, usableGrid, usedCells, type UsableGrid } from './backpack';
import { placeItems } from './gridPlacement';
import { itemValue, valuePerCell, type LootItem } from './lootItem';
import type { LootData } from './lootStore';

export interface BackpackSummary {
  totalValue: number;
  itemCount: number;
  topLevelCount: number;
  grid: UsableGrid;
  used: number;
  free: number;
  /** The top-level items have a placement in the usable grid. */
  fits: boolean;
}

export function summarizeBackpack({ capacity, gridWidth, items }: LootData): BackpackSummary {
  const grid = usableGrid(capacity, gridWidth);
  const topLevel = topLevelItems(items);
  return {
    totalValue: items.reduce((sum, item) => sum + itemValue(item), 0),
    itemCount: items.length,
    topLevelCount: topLevel.length,
    grid,
    used: usedCells(items),
    free: freeCells(items, grid),
    fits: placeItems(topLevel, grid.width, grid.height).status === 'placed',
  };
}

/** Top-level items first, then the best value per cell first. */
export function contentOrder(items: readonly LootItem[]): LootItem[] {
  const perCell = new Map(items.map((item) => [item.id, valuePerCell(item)]));
  const nested = (item: LootItem) => (item.parentId === undefined ? 0 : 1);
  return [...items].sort((a, b) => nested(a) - nested(b) || (perCell.get(b.id) ?? 0) - (perCell.get(a.id) ?? 0));
}
