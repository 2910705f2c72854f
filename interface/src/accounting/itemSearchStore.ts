// The loot view's item search: the latest query's results, asked 300 ms after the last keystroke.

import { createStore, type StoreApi } from 'zustand/vanilla';
import { createRequestGuard } from '../shell/requestGuard';
import type { CatalogItem } from './catalogItem';
import { searchItems } from './itemSearch';

export const SEARCH_DELAY_MS = 300;
export const SEARCH_MIN_LENGTH = 2;
export const SHOWN_RESULTS = 8;

export type ItemSearchStatus = 'idle' | 'waiting' | 'done';

export interface ItemSearchState {
  query: string;
  status: ItemSearchStatus;
  results: CatalogItem[];
  setQuery(query: string): void;
}

type Search = (text: string, signal: AbortSignal) => Promise<CatalogItem[]>;

const searchRegular: Search = (text, signal) => searchItems(text, { lang: 'en', mode: 'regular', signal });

export function createItemSearchStore(search: Search = searchRegular, delayMs = SEARCH_DELAY_MS): StoreApi<ItemSearchState> {
  const guard = createRequestGuard();
  let timer: ReturnType<typeof setTimeout> | undefined;

  return createStore<ItemSearchState>((set) => ({
    query: '',
    status: 'idle',
    results: [],
    setQuery(query) {
      clearTimeout(timer);
      // A newer query supersedes whatever is still on its way.
      guard.cancel();
      const text = query.trim();
      if (text.length < SEARCH_MIN_LENGTH) {
        set({ query, status: 'idle', results: [] });
        return;
      }
      set({ query, status: 'waiting' });
      timer = setTimeout(() => {
        const ticket = guard.begin();
        search(text, ticket.signal).then(
          (results) => ticket.isCurrent() && set({ status: 'done', results }),
          () => ticket.isCurrent() && set({ status: 'done', results: [] }),
        );
      }, delayMs);
    },
  }));
}

export const itemSearchStore = createItemSearchStore();
