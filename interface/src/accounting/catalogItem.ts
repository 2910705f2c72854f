import { finiteOrNull, textOrNull } from '../shell/looseValues';
// One item of the game as the knowledge service describes it, and the values derived from it.

export interface CatalogItem {
  /** Game item id, 24 hexadecimal digits. */
  id: string;
  /** Name in the requested language. */
  name: string;
  short_name?: string;
  icon_url: string | null;
  category?: string;
  /** Size in inventory cells, at least 1 each. */
  width: number;
  height: number;
  avg_24h_price: number | null;
  /** Current lowest flea market price. */
  flea_price: number | null;
  /** Best price a trader pays, and that trader's name. */
  best_trader_price: number | null;
  best_trader_name: string | null;
  /** Market change over the last 48 hours, in percent, when the service knows it. */
  change_48h_percent?: number | null;
}

const cells = (value: unknown): number => {
  const number = finiteOrNull(value);
  return number !== null && number >= 1 ? Math.trunc(number) : 1;
};

/** The price an item is worth when nothing else is known: flea, else 24-hour average, else trader, else 0. */
export function itemDefaultValue(item: Pick<CatalogItem, 'flea_price' | 'avg_24h_price' | 'best_trader_price'>): number {
  return finiteOrNull(item.flea_price) ?? finiteOrNull(item.avg_24h_price) ?? finiteOrNull(item.best_trader_price) ?? 0;
}

/** The default value divided by the cells the item takes, rounded. */
export function itemValuePerCell(item: Pick<CatalogItem, 'flea_price' | 'avg_24h_price' | 'best_trader_price' | 'width' | 'height'>): number {
  return Math.round(itemDefaultValue(item) / (cells(item.width) * cells(item.height)));
}

/** An answer's item in its expected form; null when it has no id. */
export function normalizeCatalogItem(value: unknown): CatalogItem | null {
  if (typeof value !== 'object' || value === null) return null;
  const raw = value as Record<string, unknown>;
  const id = textOrNull(raw.id);
  if (id === null) return null;
  const item: CatalogItem = {
    id,
    name: textOrNull(raw.name) ?? id,
    icon_url: textOrNull(raw.icon_url),
    width: cells(raw.width),
    height: cells(raw.height),
    avg_24h_price: finiteOrNull(raw.avg_24h_price),
    flea_price: finiteOrNull(raw.flea_price),
    best_trader_price: finiteOrNull(raw.best_trader_price),
    best_trader_name: textOrNull(raw.best_trader_name),
  };
  const shortName = textOrNull(raw.short_name);
  if (shortName !== null) item.short_name = shortName;
  const category = textOrNull(raw.category);
  if (category !== null) item.category = category;
  if ('change_48h_percent' in raw) item.change_48h_percent = finiteOrNull(raw.change_48h_percent);
  return item;
}

/** The items of a list answer; anything that is not an item is left out. */
export function normalizeCatalogItems(value: unknown): CatalogItem[] {
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry) => normalizeCatalogItem(entry) ?? []);
}
