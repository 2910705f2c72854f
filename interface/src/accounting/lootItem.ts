// A backpack entry and the values derived from it: sale channel, value, value per cell, protection.

/** Marks an entry picked from the community catalogue search. */
export const CATALOG_SOURCE = 'catalog';

export interface LootItem {
  id: string;
  itemId: string;
  name: string;
  width: number;
  height: number;
  value: number;
  source: string;
  stackCount?: number;
  durability?: number;
  maxDurability?: number;
  foundInRaid?: boolean;
  questRequired?: boolean;
  rarity?: string;
  protected?: boolean;
  fleaPrice?: number;
  traderPrice?: number;
  traderName?: string;
  internalCapacity?: number;
  containerGrid?: { width: number; height: number };
  parentId?: string;
  category?: string;
  acceptedCategories?: string[];
}

export interface SaleChannel {
  kind: 'flea' | 'trader' | 'estimate';
  /** The trader's own name for a trader sale, when the item carries one. */
  traderName: string | null;
  price: number;
}

const finite = (value: number | undefined): number | undefined =>
  value !== undefined && Number.isFinite(value) ? value : undefined;

export const cells = (item: Pick<LootItem, 'width' | 'height'>): number => item.width * item.height;

/** Items without the found-in-raid mark cannot go to the market, so only traders count for them. */
export function saleChannel(item: LootItem): SaleChannel {
  const trader = finite(item.traderPrice) ?? 0;
  const flea = item.foundInRaid ? (finite(item.fleaPrice) ?? item.value) : 0;
  if (flea >= trader && flea > 0) return { kind: 'flea', traderName: null, price: flea };
  if (trader > 0) return { kind: 'trader', traderName: item.traderName || null, price: trader };
  return { kind: 'estimate', traderName: null, price: item.value };
}

/** Whether the found-in-raid mark would value the item higher: the market pays more than its channel now. */
export function markWouldRaiseValue(item: LootItem): boolean {
  return !item.foundInRaid && (finite(item.fleaPrice) ?? 0) > saleChannel(item).price;
}

export function durabilityFactor(item: Pick<LootItem, 'durability' | 'maxDurability'>): number {
  const max = finite(item.maxDurability);
  const current = finite(item.durability);
  if (!max || current === undefined) return 1;
  return Math.min(1, Math.max(0.2, current / max));
}

export function itemValue(item: LootItem): number {
  const stack = Math.max(1, finite(item.stackCount) ?? 1);
  return Math.round(saleChannel(item).price * stack * durabilityFactor(item));
}

export const valuePerCell = (item: LootItem): number => Math.round(itemValue(item) / Math.max(1, cells(item)));

export const isProtected = (item: LootItem): boolean =>
  Boolean(item.protected || item.questRequired || item.rarity === 'legendary');

export interface ContainerCapacity {
  external: number;
  internal: number;
  net: number;
}

export function containerCapacity(item: LootItem): ContainerCapacity {
  const external = cells(item);
  const internal = Math.max(0, finite(item.internalCapacity) ?? 0);
  return { external, internal, net: internal - external };
}

