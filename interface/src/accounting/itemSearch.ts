// Searching the item catalogue by name through the knowledge service.

import { api, ApiError, type ApiClient } from '../shell/apiClient';
import type { GameMode } from '../knowledge/questGraph';
import { normalizeCatalogItems, type CatalogItem } from './catalogItem';

export const ITEM_SEARCH_TIMEOUT_MS = 8000;

export interface ItemSearchOptions {
  lang?: string;
  mode?: GameMode;
  signal?: AbortSignal;
  client?: ApiClient;
}

/** Items whose name matches `query`, best matches first. */
export async function searchItems(query: string, options: ItemSearchOptions = {}): Promise<CatalogItem[]> {
  const { lang = 'en', mode = 'regular', signal, client = api } = options;
  const params = new URLSearchParams({ q: query, lang, mode });
  const answer = await client.request<unknown>(`/v1/knowledge/items?${params}`, { signal, timeoutMs: ITEM_SEARCH_TIMEOUT_MS });
  if (!Array.isArray(answer)) throw new ApiError('Invalid item search response', 'unknown');
  return normalizeCatalogItems(answer);
}
