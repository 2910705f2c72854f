// The backpack's geometry and the changes made to its list of items, kept apart from the store so
// the rules can be read and checked on their own.

import { finiteOrNull, isRecord, textOrNull } from '../shell/looseValues';
import { placeItems } from './gridPlacement';
import { cells, type LootItem } from './lootItem';

export const MAX_LOOT_ITEMS = 500;
export const DEFAULT_CAPACITY = 30;
export const DEFAULT_GRID_WIDTH = 5;

const clampWhole = (value: number, min: number, max: number) => Math.min(max, Math.max(min, Math.round(value)));

/** Cells of the whole backpack, 1..100; anything that is not a number keeps the current value. */
export const clampCapacity = (value: number, current: number) => (Number.isFinite(value) ? clampWhole(value, 1, 100) : current);
export const clampGridWidth = (value: number, current: number) => (Number.isFinite(value) ? clampWhole(value, 1, 20) : current);

export interface UsableGrid {
  width: number;
  height: number;
  cells: number;
}

/** An incomplete last row is not used. */
export function usableGrid(capacity: number, gridWidth: number): UsableGrid {
  const height = Math.floor(capacity / gridWidth);
  return { width: gridWidth, height, cells: gridWidth * height };
}

export const topLevelItems = (items: readonly LootItem[]) => items.filter((item) => item.parentId === undefined);
export const usedCells = (items: readonly LootItem[]) => topLevelItems(items).reduce((sum, item) => sum + cells(item), 0);
export const freeCells = (items: readonly LootItem[], grid: UsableGrid) => Math.max(0, grid.cells - usedCells(items));

/** What a removal changed, enough to undo it. */
export interface LootRemoval {
  item: LootItem;
  index: number;
  childIds: string[];
}

const withParent = (item: LootItem, parentId: string | undefined): LootItem => {
  const rest = { ...item };
  delete rest.parentId;
  return parentId === undefined ? rest : { ...rest, parentId };
};

/** Items that sat inside the removed one move to its own parent. */
export function removeLootItem(items: readonly LootItem[], id: string): { items: LootItem[]; removal: LootRemoval } | null {
  const index = items.findIndex((item) => item.id === id);
  const removed = items[index];
  if (removed === undefined) return null;
  const childIds = items.filter((item) => item.parentId === id).map((item) => item.id);
  const remaining = items.filter((item) => item.id !== id).map((item) => (item.parentId === id ? withParent(item, removed.parentId) : item));
  return { items: remaining, removal: { item: removed, index, childIds } };
}

/** Puts a removed item back where it was; its former children go back inside it unless moved since. */
export function restoreLootItem(items: readonly LootItem[], removal: LootRemoval): LootItem[] {
  if (items.some((item) => item.id === removal.item.id) || items.length >= MAX_LOOT_ITEMS) return [...items];
  const parentStillThere = removal.item.parentId === undefined || items.some((item) => item.id === removal.item.parentId);
  const restored = parentStillThere ? removal.item : withParent(removal.item, undefined);
  const children = new Set(removal.childIds);
  const next = items.map((item) => (children.has(item.id) && item.parentId === removal.item.parentId ? withParent(item, removal.item.id) : item));
  next.splice(Math.min(removal.index, next.length), 0, restored);
  return next;
}

/** Brings back a cleared list in front of whatever was added since. */
export function restoreLootItems(items: readonly LootItem[], previous: readonly LootItem[]): LootItem[] {
  const previousIds = new Set(previous.map((item) => item.id));
  return [...previous, ...items.filter((item) => !previousIds.has(item.id))].slice(0, MAX_LOOT_ITEMS);
}

/** Why an item cannot move: a nesting loop, a missing item, no inner grid, a category, the search limit, no room. */
export type MoveRefusal = 'cycle' | 'missing' | 'noGrid' | 'category' | 'limit' | 'noRoom';

export type MoveResult = { moved: true } | { moved: false; reason: MoveRefusal };

const refuse = (reason: MoveRefusal): MoveResult => ({ moved: false, reason });

function liesInside(items: readonly LootItem[], candidateId: string, containerId: string): boolean {
  const byId = new Map(items.map((item) => [item.id, item]));
  const seen = new Set<string>();
  for (let current = byId.get(candidateId); current?.parentId !== undefined && !seen.has(current.id); current = byId.get(current.parentId)) {
    if (current.parentId === containerId) return true;
    seen.add(current.id);
  }
  return false;
}

export function checkMove(items: readonly LootItem[], itemId: string, targetId: string | null): MoveResult {
  const item = items.find((entry) => entry.id === itemId);
  if (targetId === null) return item ? { moved: true } : refuse('missing');
  if (targetId === itemId) return refuse('cycle');
  const target = items.find((entry) => entry.id === targetId);
  if (!item || !target) return refuse('missing');
  if (liesInside(items, targetId, itemId)) return refuse('cycle');
  if (!target.containerGrid) return refuse('noGrid');
  const accepted = target.acceptedCategories ?? [];
  if (accepted.length > 0 && (item.category === undefined || !accepted.includes(item.category))) return refuse('category');
  const contents = items.filter((entry) => entry.parentId === targetId && entry.id !== itemId);
  const placement = placeItems([...contents, item], target.containerGrid.width, target.containerGrid.height);
  if (placement.status === 'limit') return refuse('limit');
  if (placement.status !== 'placed') return refuse('noRoom');
  return { moved: true };
}

export function moveLootItem(items: readonly LootItem[], itemId: string, targetId: string | null): { items: LootItem[]; result: MoveResult } {
  const result = checkMove(items, itemId, targetId);
  if (!result.moved) return { items: [...items], result };
  return { items: items.map((item) => (item.id === itemId ? withParent(item, targetId ?? undefined) : item)), result };
}

// Reading a stored backpack: whatever does not have the shape of an entry is left out, and nesting
// that names a missing item or runs in a circle puts the item back on the main grid.

const wholeCells = (value: unknown) => {
  const number = finiteOrNull(value);
  return number !== null && Number.isInteger(number) && number >= 1 && number <= 50 ? number : null;
};

function readLootItem(value: unknown): LootItem | null {
  if (!isRecord(value)) return null;
  const id = textOrNull(value.id);
  const itemId = textOrNull(value.itemId);
  const name = textOrNull(value.name);
  const width = wholeCells(value.width);
  const height = wholeCells(value.height);
  const price = finiteOrNull(value.value);
  const source = textOrNull(value.source);
  if (!id || !itemId || !name || !width || !height || price === null || price < 0 || !source) return null;
  const item: LootItem = { id, itemId, name, width, height, value: price, source };
  for (const key of ['stackCount', 'durability', 'maxDurability', 'fleaPrice', 'traderPrice', 'internalCapacity'] as const) {
    const number = finiteOrNull(value[key]);
    if (number !== null) item[key] = number;
  }
  for (const key of ['foundInRaid', 'questRequired', 'protected'] as const) {
    if (typeof value[key] === 'boolean') item[key] = value[key];
  }
  for (const key of ['rarity', 'traderName', 'parentId', 'category'] as const) {
    const text = textOrNull(value[key]);
    if (text !== null) item[key] = text;
  }
  const grid = value.containerGrid;
  if (isRecord(grid)) {
    const gridWidth = wholeCells(grid.width);
    const gridHeight = wholeCells(grid.height);
    if (gridWidth && gridHeight) item.containerGrid = { width: gridWidth, height: gridHeight };
  }
  if (Array.isArray(value.acceptedCategories)) {
    item.acceptedCategories = value.acceptedCategories.filter((entry): entry is string => typeof entry === 'string');
  }
  return item;
}

export function readLootItems(value: unknown): LootItem[] {
  if (!Array.isArray(value)) return [];
  const items = value.flatMap((entry) => readLootItem(entry) ?? []).slice(0, MAX_LOOT_ITEMS);
  const ids = new Set(items.map((item) => item.id));
  const unique = items.filter((item) => ids.delete(item.id));
  const known = new Set(unique.map((item) => item.id));
  const anchored = unique.map((item) => (item.parentId !== undefined && !known.has(item.parentId) ? withParent(item, undefined) : item));
  return anchored.map((item) => (item.parentId !== undefined && liesInside(anchored, item.id, item.id) ? withParent(item, undefined) : item));
}
