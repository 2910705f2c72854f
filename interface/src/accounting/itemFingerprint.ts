// A catalogue item together with the fingerprint of its icon: what recognition compares screen
// regions against.

import { itemDefaultValue, type CatalogItem } from './catalogItem';
import type { PictureFingerprint } from './fingerprint';

export interface ItemFingerprint extends PictureFingerprint {
  itemId: string;
  name: string;
  iconUrl: string;
  width: number;
  height: number;
  /** The item's default value. */
  value: number;
  fleaPrice?: number;
  traderPrice?: number;
  traderName?: string;
}

/** The fingerprint catalogue handed to recognition. */
export interface FingerprintCatalog {
  version: string;
  /** Number of items the source has. */
  total: number;
  /** ISO time of the build or of the last price update. */
  updatedAt: string;
  fingerprints: ItemFingerprint[];
}

/** The item's own fields of a fingerprint, from a catalogue item. */
export function itemFields(item: CatalogItem & { icon_url: string }): Omit<ItemFingerprint, keyof PictureFingerprint> {
  const fields: Omit<ItemFingerprint, keyof PictureFingerprint> = {
    itemId: item.id,
    name: item.name,
    iconUrl: item.icon_url,
    width: item.width,
    height: item.height,
    value: itemDefaultValue(item),
  };
  if (item.flea_price !== null) fields.fleaPrice = item.flea_price;
  if (item.best_trader_price !== null) fields.traderPrice = item.best_trader_price;
  if (item.best_trader_name !== null) fields.traderName = item.best_trader_name;
  return fields;
}

export interface PriceEntry {
  fleaPrice: number | null;
  traderPrice: number | null;
  traderName: string | null;
}

/** The fingerprint with new prices: value is the flea price, else the trader price, else as before. */
export function withPrices(print: ItemFingerprint, prices: PriceEntry): ItemFingerprint {
  const updated: ItemFingerprint = { ...print, value: prices.fleaPrice ?? prices.traderPrice ?? print.value };
  delete updated.fleaPrice;
  delete updated.traderPrice;
  delete updated.traderName;
  if (prices.fleaPrice !== null) updated.fleaPrice = prices.fleaPrice;
  if (prices.traderPrice !== null) updated.traderPrice = prices.traderPrice;
  if (prices.traderName !== null) updated.traderName = prices.traderName;
  return updated;
}
