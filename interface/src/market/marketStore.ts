// Working state of the market view: the item picking, the loaded trend and the season series.
// Searches and loads each supersede their predecessor; only the latest may change the state.

import { create, type StoreApi, type UseBoundStore } from 'zustand';
import type { CatalogItem } from '../accounting/catalogItem';
import { searchItems } from '../accounting/itemSearch';
import { MODE_PROFILES, type Locale, type ResourceMode } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { api, type ApiClient } from '../shell/apiClient';
import { createRequestGuard, type RequestTicket } from '../shell/requestGuard';
import { fetchSeasons, fetchTrend, type MarketTrend, type SeasonSeries } from './marketData';
import type { MarketMessage } from './messages';

export const CURRENT_SEASON = 'current-wipe';
export const SEARCH_DELAY_MS = 250;
export const MIN_QUERY_LENGTH = 2;
export const MAX_MATCHES = 6;

/** A status line: one of the view's own texts, or a message that came with a failure. */
export type StatusText = { key: MarketMessage } | { text: string };

/** `lite`: the season comparison is switched off by the performance mode. */
export type SeasonsState = 'idle' | 'loading' | 'ready' | 'failed' | 'lite';

export interface MarketState {
  query: string;
  season: string;
  /** The item whose trend is loaded or shown; set by picking or by a link. */
  itemId: string;
  /** The picked item's catalogue data, for the live snapshot. */
  item: CatalogItem | null;
  matches: CatalogItem[];
  status: StatusText | null;
  loading: boolean;
  trend: MarketTrend | null;
  /** The failure of the last trend request, while no trend is shown. */
  error: unknown;
  seasons: SeasonSeries[];
  seasonsState: SeasonsState;
  /** The seasons the season select offers: the current one, then those the item's series has. */
  seasonOptions: string[];
  /** Typing: forgets the picked item and its trend and searches after a pause. */
  type(text: string): void;
  /** Picking a match loads its trend at once. */
  choose(item: CatalogItem): Promise<void>;
  /** A season chosen for the shown item loads its trend in that season. */
  setSeason(season: string): Promise<void>;
  build(): Promise<void>;
  load(itemId: string, season: string): Promise<void>;
  /** Loads again what the last load asked for. */
  retry(): Promise<void>;
  retrySeasons(): Promise<void>;
  openItemLink(itemId: string): Promise<void>;
}

export interface MarketDependencies {
  client: ApiClient;
  search: typeof searchItems;
  resourceMode(): ResourceMode;
  gameLanguage(): Locale;
  searchDelayMs: number;
}

const defaultDependencies: MarketDependencies = {
  client: api,
  search: searchItems,
  resourceMode: () => usePreferences.getState().resourceMode,
  gameLanguage: () => usePreferences.getState().gameDataLocale,
  searchDelayMs: SEARCH_DELAY_MS,
};

const sameText = (a: string | undefined, b: string): boolean => a !== undefined && a.toLocaleLowerCase() === b.toLocaleLowerCase();

/** The item a typed text means: the exact name or short name, else the best match. */
export function pickMatch(matches: readonly CatalogItem[], text: string): CatalogItem | null {
  const wanted = text.trim();
  return matches.find((item) => sameText(item.name, wanted) || sameText(item.short_name, wanted)) ?? matches[0] ?? null;
}

export function statusFromError(error: unknown): StatusText {
  return error instanceof Error && error.message !== '' ? { text: error.message } : { key: 'marketFailure' };
}

/** The current season first, then every season the item's series covers, newest first. */
export function seasonOptionsOf(seasons: readonly SeasonSeries[]): string[] {
  return [CURRENT_SEASON, ...seasons.map((season) => season.season_id).reverse()];
}

export type MarketStore = UseBoundStore<StoreApi<MarketState>>;

export function createMarketStore(overrides: Partial<MarketDependencies> = {}): MarketStore {
  const deps = { ...defaultDependencies, ...overrides };
  const searchGuard = createRequestGuard();
  const loadGuard = createRequestGuard();
  let searchTimer: ReturnType<typeof setTimeout> | null = null;
  let lastLoad = { itemId: '', season: CURRENT_SEASON };

  const stopPendingSearch = () => {
    if (searchTimer !== null) clearTimeout(searchTimer);
    searchTimer = null;
    searchGuard.cancel();
  };

  /** Up to six matches of the text; an empty list when the search fails or is superseded. */
  async function runSearch(text: string, ticket: RequestTicket): Promise<CatalogItem[]> {
    try {
      const found = await deps.search(text, { lang: deps.gameLanguage(), mode: 'regular', signal: ticket.signal, client: deps.client });
      return found.slice(0, MAX_MATCHES);
    } catch {
      return [];
    }
  }

  return create<MarketState>()((set, get) => {
    async function loadSeasons(itemId: string, ticket: RequestTicket): Promise<void> {
      if (!MODE_PROFILES[deps.resourceMode()].marketSeasonOverlay) {
        set({ seasons: [], seasonsState: 'lite' });
        return;
      }
      set({ seasonsState: 'loading' });
      try {
        const seasons = await fetchSeasons(itemId, { signal: ticket.signal, client: deps.client });
        if (ticket.isCurrent()) set({ seasons, seasonsState: 'ready', seasonOptions: seasonOptionsOf(seasons) });
      } catch {
        if (ticket.isCurrent()) set({ seasons: [], seasonsState: 'failed' });
      }
    }

    return {
      query: '',
      season: CURRENT_SEASON,
      itemId: '',
      item: null,
      matches: [],
      status: null,
      loading: false,
      trend: null,
      error: null,
      seasons: [],
      seasonsState: 'idle',
      seasonOptions: [CURRENT_SEASON],

      type(text) {
        stopPendingSearch();
        loadGuard.cancel();
        set({
          query: text, item: null, itemId: '', trend: null, error: null, seasons: [], seasonsState: 'idle', loading: false, status: null,
          season: CURRENT_SEASON, seasonOptions: [CURRENT_SEASON],
        });
        if (text.trim().length < MIN_QUERY_LENGTH) {
          set({ matches: [] });
          return;
        }
        searchTimer = setTimeout(() => {
          searchTimer = null;
          const ticket = searchGuard.begin();
          void runSearch(text.trim(), ticket).then((matches) => {
            if (ticket.isCurrent()) set({ matches });
          });
        }, deps.searchDelayMs);
      },

      async choose(item) {
        stopPendingSearch();
        set({ item, itemId: item.id, query: item.name, matches: [] });
        await get().load(item.id, get().season);
      },

      async setSeason(season) {
        set({ season });
        const { itemId } = get();
        if (itemId !== '') await get().load(itemId, season);
      },

      async build() {
        const { loading, query, item, season } = get();
        if (loading || query.trim().length < MIN_QUERY_LENGTH) return;
        let chosen = item;
        if (!chosen) {
          stopPendingSearch();
          const ticket = searchGuard.begin();
          set({ loading: true });
          const matches = await runSearch(query.trim(), ticket);
          if (!ticket.isCurrent()) return;
          set({ loading: false });
          chosen = pickMatch(matches, query);
          if (!chosen) {
            set({ status: { key: 'marketDynamics' } });
            return;
          }
          await get().choose(chosen);
          return;
        }
        await get().load(chosen.id, season);
      },

      async load(itemId, season) {
        if (itemId.trim() === '' || season.trim() === '') {
          set({ status: { key: 'selectSubjectAndSeason' } });
          return;
        }
        lastLoad = { itemId, season };
        const ticket = loadGuard.begin();
        set({ itemId, status: { key: 'loadingSeries' }, loading: true, trend: null, error: null, seasons: [], seasonsState: 'idle' });
        let trend: MarketTrend;
        try {
          trend = await fetchTrend(itemId.trim(), season.trim(), { signal: ticket.signal, client: deps.client });
        } catch (error) {
          if (ticket.isCurrent()) set({ trend: null, error, loading: false, status: statusFromError(error) });
          return;
        }
        if (!ticket.isCurrent()) return;
        set({ trend, loading: false, status: null });
        await loadSeasons(itemId.trim(), ticket);
      },

      retry: () => get().load(lastLoad.itemId, lastLoad.season),

      async retrySeasons() {
        const { itemId, trend } = get();
        if (!trend || itemId === '') return;
        await loadSeasons(itemId, loadGuard.begin());
      },

      async openItemLink(itemId) {
        stopPendingSearch();
        set({ itemId, query: itemId, item: null, matches: [] });
        const ticket = searchGuard.begin();
        const found = await runSearch(itemId, ticket);
        if (!ticket.isCurrent()) return;
        const item = found.find((entry) => entry.id === itemId) ?? found[0] ?? null;
        if (item) set({ item, query: item.name });
        await get().load(itemId, get().season);
      },
    };
  });
}

export const useMarket = createMarketStore();
