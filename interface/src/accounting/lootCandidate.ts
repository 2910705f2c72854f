// The found item of the loot view: chosen from the catalogue search and adjusted by the player
// before it is compared with the backpack. It is never persisted.

import { createStore } from 'zustand/vanilla';
import { itemDefaultValue, type CatalogItem } from './catalogItem';
import { CATALOG_SOURCE, type LootItem } from './lootItem';

export const MAX_QUANTITY = 9999;
export const MAX_INNER_CELLS = 500;

export function candidateFromCatalog(item: CatalogItem): LootItem {
  const candidate: LootItem = {
    id: crypto.randomUUID(),
    itemId: item.id,
    name: item.name,
    width: item.width,
    height: item.height,
    value: itemDefaultValue(item),
    source: CATALOG_SOURCE,
    stackCount: 1,
  };
  if (item.flea_price !== null) candidate.fleaPrice = item.flea_price;
  if (item.best_trader_price !== null) candidate.traderPrice = item.best_trader_price;
  if (item.best_trader_name !== null) candidate.traderName = item.best_trader_name;
  if (item.category !== undefined) candidate.category = item.category;
  return candidate;
}

const whole = (value: number, min: number, max: number) => (Number.isFinite(value) ? Math.min(max, Math.max(min, Math.round(value))) : min);

export const withQuantity = (item: LootItem, quantity: number): LootItem => ({ ...item, stackCount: whole(quantity, 1, MAX_QUANTITY) });

/** Durability counts only against a maximum above zero; an empty field clears it. */
export function withDurability(item: LootItem, durability: number | null, maxDurability: number | null): LootItem {
  const next = { ...item };
  delete next.durability;
  delete next.maxDurability;
  if (durability !== null && Number.isFinite(durability)) next.durability = Math.max(0, durability);
  if (maxDurability !== null && Number.isFinite(maxDurability) && maxDurability > 0) next.maxDurability = maxDurability;
  return next;
}

/** n inner cells become a near-square grid of ⌈√n⌉ columns; 0 makes it no container. */
export function withInnerCells(item: LootItem, innerCells: number): LootItem {
  const next = { ...item };
  delete next.internalCapacity;
  delete next.containerGrid;
  const count = whole(innerCells, 0, MAX_INNER_CELLS);
  if (count === 0) return next;
  const width = Math.max(1, Math.ceil(Math.sqrt(count)));
  return { ...next, internalCapacity: count, containerGrid: { width, height: Math.ceil(count / width) } };
}

export interface CandidateState {
  candidate: LootItem | null;
  choose(item: CatalogItem): void;
  update(change: (candidate: LootItem) => LootItem): void;
  clear(): void;
}

export const lootCandidateStore = createStore<CandidateState>((set, get) => ({
  candidate: null,
  choose: (item) => set({ candidate: candidateFromCatalog(item) }),
  update: (change) => {
    const { candidate } = get();
    if (candidate) set({ candidate: change(candidate) });
  },
  clear: () => set({ candidate: null }),
}));
