// The item catalogue of a game mode and language, as prices and names for planning views.

import { api, ApiError, type ApiClient } from '../shell/apiClient';
import { isRecord } from '../shell/looseValues';
import type { GameMode } from '../knowledge/questGraph';
import { normalizeCatalogItems, type CatalogItem } from './catalogItem';

export const ITEM_CATALOG_LIMIT = 6000;
const CATALOG_TIMEOUT_MS = 20_000;

export interface ItemCatalogRequest {
  lang: string;
  mode: GameMode;
  limit?: number;
  signal?: AbortSignal;
  client?: ApiClient;
}

export async function loadItemCatalog({ lang, mode, limit = ITEM_CATALOG_LIMIT, signal, client = api }: ItemCatalogRequest): Promise<CatalogItem[]> {
  const query = new URLSearchParams({ lang, mode, limit: String(limit) });
  const answer = await client.request<unknown>(`/v1/knowledge/items/catalog?${query}`, { signal, timeoutMs: CATALOG_TIMEOUT_MS });
  if (!isRecord(answer) || !Array.isArray(answer.items)) throw new ApiError('Invalid item catalog response', 'unknown');
  return normalizeCatalogItems(answer.items);
}
