// The backpack store: capacity, grid width and the items, persisted as one envelope.

import { isRecord } from '../shell/looseValues';
import { createPersistedStore } from '../storage/persistedStore';
import {
  clampCapacity, clampGridWidth, DEFAULT_CAPACITY, DEFAULT_GRID_WIDTH, MAX_LOOT_ITEMS, moveLootItem, readLootItems,
  removeLootItem, restoreLootItem, restoreLootItems, type LootRemoval, type MoveResult,
} from './backpack';
import type { LootItem } from './lootItem';

export const LOOT_KEY = 'nox-loot-v1';
export const LOOT_VERSION = 1;

export interface LootData {
  capacity: number;
  gridWidth: number;
  items: LootItem[];
}

export interface LootState extends LootData {
  setCapacity(capacity: number): void;
  setGridWidth(gridWidth: number): void;
  /** Appends; false when the backpack already holds the most items it may. */
  addItem(item: LootItem): boolean;
  /** Null when no such item exists. */
  removeItem(id: string): LootRemoval | null;
  restoreItem(removal: LootRemoval): void;
  /** Returns what was cleared. */
  clear(): LootItem[];
  restoreItems(items: readonly LootItem[]): void;
  moveItem(itemId: string, targetId: string | null): MoveResult;
}

const pickLoot = ({ capacity, gridWidth, items }: LootData): LootData => ({ capacity, gridWidth, items });

/** A stored state read loosely: each member that is not usable takes its default. */
export function readLootData(stored: unknown): LootData {
  const state = isRecord(stored) ? stored : {};
  return {
    capacity: clampCapacity(typeof state.capacity === 'number' ? state.capacity : NaN, DEFAULT_CAPACITY),
    gridWidth: clampGridWidth(typeof state.gridWidth === 'number' ? state.gridWidth : NaN, DEFAULT_GRID_WIDTH),
    items: readLootItems(state.items),
  };
}

export const useLoot = createPersistedStore<LootState, LootData>(
  {
    name: LOOT_KEY,
    version: LOOT_VERSION,
    partialize: pickLoot,
    merge: (stored, current) => ({ ...current, ...readLootData(stored) }),
  },
  (set, get) => ({
    capacity: DEFAULT_CAPACITY,
    gridWidth: DEFAULT_GRID_WIDTH,
    items: [],
    setCapacity: (capacity) => set({ capacity: clampCapacity(capacity, get().capacity) }),
    setGridWidth: (gridWidth) => set({ gridWidth: clampGridWidth(gridWidth, get().gridWidth) }),
    addItem: (item) => {
      const { items } = get();
      if (items.length >= MAX_LOOT_ITEMS) return false;
      set({ items: [...items, item] });
      return true;
    },
    removeItem: (id) => {
      const outcome = removeLootItem(get().items, id);
      if (!outcome) return null;
      set({ items: outcome.items });
      return outcome.removal;
    },
    restoreItem: (removal) => set({ items: restoreLootItem(get().items, removal) }),
    clear: () => {
      const { items } = get();
      set({ items: [] });
      return items;
    },
    restoreItems: (items) => set({ items: restoreLootItems(get().items, items) }),
    moveItem: (itemId, targetId) => {
      const outcome = moveLootItem(get().items, itemId, targetId);
      if (outcome.result.moved) set({ items: outcome.items });
      return outcome.result;
    },
  }),
);
