import type { LootItem } from './lootItem';

/** A 1 × 1 manual backpack entry; `id` doubles as its name. */
export const lootItem = (id: string, extra: Partial<LootItem> = {}): LootItem => ({
  id,
  itemId: `item-${id}`,
  name: id,
  width: 1,
  height: 1,
  value: 0,
  source: 'manual',
  ...extra,
});
