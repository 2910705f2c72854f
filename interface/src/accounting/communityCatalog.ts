// The item catalogue built from the community game-data files, for when the knowledge service
// cannot answer: the item list with prices and the localised item and trader names.

import { entitiesFromFile, entityLanguage, type CommunitySource } from '../knowledge/entityIndex';
import { itemDefaultValue, type CatalogItem } from './catalogItem';
import { finiteOrNull, textOrNull } from '../shell/looseValues';

export const INVALID_CATALOG_RESPONSE = 'Invalid item catalog response';
export const ITEM_LIST_MISSING = 'item list is missing';

export interface ItemCatalogAnswer {
  version: string;
  total: number;
  /** Most valuable first. */
  items: CatalogItem[];
}

interface CommunityItem {
  id?: unknown;
  name?: unknown;
  iconLink?: unknown;
  avg24hPrice?: unknown;
  lastLowPrice?: unknown;
  width?: unknown;
  height?: unknown;
  sellToTrader?: unknown;
}

const cells = (value: unknown): number => Math.max(1, Math.trunc(finiteOrNull(value) ?? 1));

function namesById(body: unknown, word: 'Name' | 'Nickname', imageUrl: string): Map<string, string> {
  return new Map(entitiesFromFile(body, word === 'Name' ? 'item' : 'trader', word, imageUrl).map((entity) => [entity.id, entity.name]));
}

function bestTrader(offers: unknown, traderNames: Map<string, string>): { price: number; name: string } | null {
  let best: { price: number; name: string } | null = null;
  for (const offer of Array.isArray(offers) ? (offers as { trader?: unknown; priceRUB?: unknown }[]) : []) {
    const price = finiteOrNull(offer?.priceRUB);
    if (price === null || (best && price <= best.price)) continue;
    const trader = textOrNull(offer.trader) ?? '';
    best = { price, name: traderNames.get(trader) ?? trader };
  }
  return best;
}

/** The catalogue answer made of the three community files' contents. */
export function communityCatalogFromFiles(items: unknown, itemNames: unknown, traderNames: unknown, limit: number, imageUrl = ''): ItemCatalogAnswer {
  if (typeof items !== 'object' || items === null || Array.isArray(items)) throw new Error(INVALID_CATALOG_RESPONSE);
  const data = (items as { data?: unknown }).data;
  if (typeof data !== 'object' || data === null) throw new Error('invalid dataset');
  const list = (data as { items?: unknown }).items;
  if (typeof list !== 'object' || list === null) throw new Error(ITEM_LIST_MISSING);
  const names = namesById(itemNames, 'Name', imageUrl);
  const traders = namesById(traderNames, 'Nickname', imageUrl);
  const catalog: CatalogItem[] = [];
  for (const raw of Object.values(list as Record<string, CommunityItem>)) {
    const id = textOrNull(raw?.id);
    const icon = textOrNull(raw?.iconLink);
    if (id === null || icon === null) continue;
    const average = finiteOrNull(raw.avg24hPrice);
    const trader = bestTrader(raw.sellToTrader, traders);
    catalog.push({
      id,
      name: names.get(id) ?? textOrNull(raw.name) ?? id,
      icon_url: icon,
      width: cells(raw.width),
      height: cells(raw.height),
      avg_24h_price: average,
      flea_price: finiteOrNull(raw.lastLowPrice) ?? average,
      best_trader_price: trader?.price ?? null,
      best_trader_name: trader?.name ?? null,
    });
  }
  const sorted = catalog
    .map((item, index) => ({ item, index, value: itemDefaultValue(item) }))
    .sort((a, b) => b.value - a.value || a.index - b.index)
    .map(({ item }) => item);
  return {
    version: ['json', sorted.length, ...sorted.slice(0, 12).map((item) => item.id)].join('-'),
    total: sorted.length,
    items: sorted.slice(0, Math.max(0, limit)),
  };
}

export const COMMUNITY_TIMEOUT_MS = 20_000;

async function fetchJson(url: string, get: typeof fetch, signal: AbortSignal): Promise<unknown> {
  const response = await get(url, { headers: { Accept: 'application/json' }, signal });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  return response.json();
}

/** Fetches the three files together and builds the catalogue of `limit` items for the language. */
export async function loadCommunityCatalog(
  language: string, limit: number, source: CommunitySource, timeoutMs = COMMUNITY_TIMEOUT_MS,
): Promise<ItemCatalogAnswer> {
  const lang = entityLanguage(language);
  const get = source.fetch ?? fetch;
  // An unreachable host must not hold the load (and every later one of its language) forever.
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    const [items, itemNames, traderNames] = await Promise.all(
      ['items', `items_${lang}`, `traders_${lang}`].map((file) => fetchJson(`${source.dataUrl}/regular/${file}`, get, controller.signal)),
    );
    return communityCatalogFromFiles(items, itemNames, traderNames, limit, source.imageUrl);
  } finally {
    clearTimeout(timer);
  }
}
