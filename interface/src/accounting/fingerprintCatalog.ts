// Loading the fingerprint catalogue of a game-data language: from memory, from the local cache,
// by a price-only refresh of the cache, or by a build from the knowledge service's catalogue (with
// its fingerprint manifest sparing icon downloads), the community files standing in when the
// service cannot answer.

import { GAMEDATA_IMAGES_URL, GAMEDATA_URL } from '../shell/config';
import { api, ApiError, type ApiClient } from '../shell/apiClient';
import type { CommunitySource } from '../knowledge/entityIndex';
import { loadPicture } from '../recognition/picture';
import type { PixelPicture } from '../recognition/preprocess';
import { normalizeCatalogItems, type CatalogItem } from './catalogItem';
import { loadCommunityCatalog, type ItemCatalogAnswer } from './communityCatalog';
import { fingerprintPicture, parseHash, type PictureFingerprint } from './fingerprint';
import { readFingerprintCache, removeLegacyCacheEntries, writeFingerprintCache, type FingerprintCache } from './fingerprintCache';
import { indexedDbTextStore, memoryTextStore, type TextStore } from './fingerprintStore';
import { itemFields, withPrices, type FingerprintCatalog, type ItemFingerprint, type PriceEntry } from './itemFingerprint';
import { finiteOrNull, isRecord, textOrNull } from '../shell/looseValues';

export const DEFAULT_FINGERPRINT_LIMIT = 750;
export const CACHE_FRESH_MS = 5 * 60_000;
export const BUILD_WORKERS = 12;
const BUILD_BUDGET_MS = 20_000;
const UNMEASURED_LIMIT = 1000;
const CATALOG_TIMEOUT_MS = 20_000;
const MANIFEST_TIMEOUT_MS = 20_000;
const PRICES_TIMEOUT_MS = 8000;
const ICON_TIMEOUT_MS = 15_000;
// Longest stretch a build keeps the page's thread before letting it paint and handle input.
const BUILD_SLICE_MS = 8;

export type CatalogProgress = (done: number, total: number) => void;

export interface CatalogSources {
  client: ApiClient;
  community: CommunitySource;
  loadPicture(url: string): Promise<PixelPicture>;
  /** Where the built catalogue is cached between starts. */
  cache: TextStore;
  isOnline(): boolean;
  now(): number;
}

interface Manifest {
  version: string;
  total: number;
  hashes: Map<string, PictureFingerprint>;
}

interface PriceUpdate {
  version: string;
  updatedAt: string;
  prices: Map<string, PriceEntry>;
}

/**
 * How many items to ask for. With a manifest, no more than it holds; without one, as many as the
 * last build's pace allows in about 20 seconds (never fewer than the last build plus 1000).
 */
export function effectiveFingerprintLimit(limit: number, manifestTotal: number | null, cache: Pick<FingerprintCache, 'attempted' | 'buildMs'> | null): number {
  if (manifestTotal !== null) return Math.min(limit, manifestTotal);
  if (cache?.buildMs === undefined) return Math.min(limit, UNMEASURED_LIMIT);
  const { attempted, buildMs } = cache;
  const candidate =
    (buildMs * limit) / Math.max(1, attempted) <= BUILD_BUDGET_MS
      ? limit
      : Math.max(250, Math.floor((attempted * BUILD_BUDGET_MS) / buildMs / 50) * 50);
  return Math.min(limit, Math.max(Math.min(limit, attempted + UNMEASURED_LIMIT), candidate));
}


function parseManifest(answer: unknown): Manifest | null {
  if (!isRecord(answer) || typeof answer.version !== 'string' || finiteOrNull(answer.total) === null || !Array.isArray(answer.items)) return null;
  const hashes = new Map<string, PictureFingerprint>();
  for (const entry of answer.items as unknown[]) {
    if (!isRecord(entry) || typeof entry.itemId !== 'string') continue;
    const hash = parseHash(entry.hash);
    const averageHash = parseHash(entry.averageHash);
    const centerHash = parseHash(entry.centerHash);
    if (hash === null || averageHash === null || centerHash === null) continue;
    const color = Array.isArray(entry.color) ? entry.color.filter((value): value is number => typeof value === 'number') : [];
    hashes.set(entry.itemId, { hash, averageHash, centerHash, color });
  }
  return { version: answer.version, total: finiteOrNull(answer.total) ?? 0, hashes };
}

function parsePriceUpdate(answer: unknown): PriceUpdate | null {
  if (!isRecord(answer) || typeof answer.version !== 'string' || !Array.isArray(answer.items)) return null;
  const prices = new Map<string, PriceEntry>();
  for (const entry of answer.items as unknown[]) {
    if (!isRecord(entry) || typeof entry.id !== 'string') continue;
    prices.set(entry.id, { fleaPrice: finiteOrNull(entry.fleaPrice), traderPrice: finiteOrNull(entry.traderPrice), traderName: textOrNull(entry.traderName) });
  }
  return { version: answer.version, updatedAt: typeof answer.updatedAt === 'string' ? answer.updatedAt : '', prices };
}

function parseCatalog(answer: unknown): ItemCatalogAnswer {
  if (!isRecord(answer) || typeof answer.version !== 'string' || !Array.isArray(answer.items)) {
    throw new ApiError('Invalid item catalog response', 'unknown');
  }
  const items = normalizeCatalogItems(answer.items);
  return { version: answer.version, total: finiteOrNull(answer.total) ?? items.length, items };
}

const loaded = (cache: FingerprintCache): FingerprintCatalog => ({
  version: cache.version, total: cache.total, updatedAt: cache.createdAt, fingerprints: cache.items,
});

/** The picture, or a failure once `ms` have passed without one. */
function pictureWithin(load: Promise<PixelPicture>, ms: number): Promise<PixelPicture> {
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<never>((_, reject) => {
    timer = setTimeout(() => reject(new Error('icon timed out')), ms);
  });
  return Promise.race([load, late]).finally(() => clearTimeout(timer));
}

const hasIcon = (item: CatalogItem): item is CatalogItem & { icon_url: string } => item.icon_url !== null;

/** Runs `task` over every entry with at most `workers` running at once. */
async function eachConcurrently<T>(entries: readonly T[], workers: number, task: (entry: T, index: number) => Promise<void>): Promise<void> {
  let next = 0;
  const worker = async () => {
    while (next < entries.length) {
      const index = next;
      next += 1;
      await task(entries[index] as T, index);
    }
  };
  await Promise.all(Array.from({ length: Math.min(workers, entries.length) }, worker));
}

/** IndexedDB where the page has it (the cache outgrows local storage); else a cache for this start only. */
function pageCacheStore(): TextStore {
  if (globalThis.localStorage) removeLegacyCacheEntries(globalThis.localStorage);
  return globalThis.indexedDB ? indexedDbTextStore(globalThis.indexedDB) : memoryTextStore();
}

export interface FingerprintCatalogLoader {
  load(language: string, limit?: number, onProgress?: CatalogProgress): Promise<FingerprintCatalog>;
}

export function createFingerprintCatalogLoader(overrides: Partial<CatalogSources> = {}): FingerprintCatalogLoader {
  const sources: CatalogSources = {
    client: api,
    community: { dataUrl: GAMEDATA_URL, imageUrl: GAMEDATA_IMAGES_URL },
    loadPicture,
    cache: overrides.cache ?? pageCacheStore(),
    isOnline: () => globalThis.navigator?.onLine !== false,
    now: () => Date.now(),
    ...overrides,
  };
  const memory = new Map<string, { cache: FingerprintCache; catalog: FingerprintCatalog }>();
  const running = new Map<string, Promise<FingerprintCatalog>>();
  // Languages whose icons that failed in an earlier build were tried again since this start.
  const iconsRetried = new Set<string>();
  let sliceStart = performance.now();

  const remember = (language: string, cache: FingerprintCache) => {
    const catalog = loaded(cache);
    memory.set(language, { cache, catalog });
    return catalog;
  };
  const holdsEnough = (cache: FingerprintCache, limit: number) =>
    cache.items.length >= Math.min(limit, cache.total) || (cache.limit ?? -1) >= limit;
  const nowText = () => new Date(sources.now()).toISOString();

  // Lets the page paint and handle input between items once a slice of work is used up.
  async function yieldWhenBusy(): Promise<void> {
    if (performance.now() - sliceStart < BUILD_SLICE_MS) return;
    await new Promise((resolve) => setTimeout(resolve, 0));
    sliceStart = performance.now();
  }

  async function requestManifest(): Promise<Manifest | null> {
    try {
      return parseManifest(await sources.client.request<unknown>('/v1/knowledge/items/fingerprints', { timeoutMs: MANIFEST_TIMEOUT_MS }));
    } catch {
      return null;
    }
  }

  async function refreshPrices(language: string, cache: FingerprintCache): Promise<FingerprintCache | null> {
    const query = new URLSearchParams({ lang: language, mode: 'regular', version: cache.priceVersion ?? '' });
    let update: PriceUpdate | null;
    try {
      update = parsePriceUpdate(await sources.client.request<unknown>(`/v1/knowledge/items/prices?${query}`, { timeoutMs: PRICES_TIMEOUT_MS }));
    } catch {
      return null;
    }
    if (!update) return null;
    const { prices } = update;
    return {
      ...cache,
      priceVersion: update.version,
      createdAt: update.updatedAt || nowText(),
      items: cache.items.map((print) => {
        const entry = prices.get(print.itemId);
        return entry ? withPrices(print, entry) : print;
      }),
    };
  }

  async function requestCatalog(language: string, limit: number): Promise<ItemCatalogAnswer> {
    const query = new URLSearchParams({ lang: language, mode: 'regular', limit: String(Math.max(1, limit)) });
    try {
      return parseCatalog(await sources.client.request<unknown>(`/v1/knowledge/items/catalog?${query}`, { timeoutMs: CATALOG_TIMEOUT_MS }));
    } catch (error) {
      try {
        return await loadCommunityCatalog(language, limit, sources.community);
      } catch {
        throw error;
      }
    }
  }

  async function build(
    catalog: ItemCatalogAnswer, manifest: Manifest | null, previous: FingerprintCache | null, onProgress?: CatalogProgress,
  ): Promise<ItemFingerprint[]> {
    const known = new Map<string, PictureFingerprint>(previous?.items.map((print) => [print.itemId, print]));
    const results: (ItemFingerprint | null)[] = [];
    const items = catalog.items.filter(hasIcon);
    let done = 0;
    await eachConcurrently(items, BUILD_WORKERS, async (item, index) => {
      await yieldWhenBusy();
      const at = manifest?.hashes.get(item.id) ?? known.get(item.id);
      let print: PictureFingerprint | null = null;
      if (at) {
        print = { hash: at.hash, averageHash: at.averageHash, centerHash: at.centerHash, color: at.color };
      } else {
        try {
          print = fingerprintPicture(await pictureWithin(sources.loadPicture(item.icon_url), ICON_TIMEOUT_MS));
        } catch {
          // An icon that cannot be loaded leaves its item out; the catalogue stays usable.
        }
      }
      results[index] = print && { ...itemFields(item), ...print };
      done += 1;
      onProgress?.(done, catalog.items.length);
    });
    return results.filter((print): print is ItemFingerprint => print !== null && print !== undefined);
  }

  async function loadNow(language: string, limit: number, onProgress?: CatalogProgress): Promise<FingerprintCatalog> {
    const cache = await readFingerprintCache(language, sources.cache);
    if (cache) {
      const age = sources.now() - Date.parse(cache.createdAt);
      const fresh = age >= 0 && age < CACHE_FRESH_MS && holdsEnough(cache, limit);
      if (!sources.isOnline() || fresh) return remember(language, cache);
    }

    const manifest = await requestManifest();
    const wanted = effectiveFingerprintLimit(limit, manifest?.total ?? null, cache);

    if (cache && manifest && cache.manifestVersion === manifest.version && cache.attempted >= Math.min(wanted, cache.total)) {
      const refreshed = await refreshPrices(language, cache);
      if (refreshed) {
        await writeFingerprintCache(language, refreshed, sources.cache);
        return remember(language, refreshed);
      }
    }

    let catalog: ItemCatalogAnswer;
    try {
      catalog = await requestCatalog(language, wanted);
    } catch (error) {
      if (cache) return remember(language, cache);
      throw error;
    }

    const sameBuild = cache && cache.version === catalog.version && (!manifest || cache.manifestVersion === manifest.version);
    // A build that lacked icons the catalogue lists is rebuilt once per start: the known hashes are
    // taken over and only the missing icons are downloaded again.
    const cachedIds = new Set(cache?.items.map((print) => print.itemId));
    const lacksIcons = catalog.items.some((item) => hasIcon(item) && !cachedIds.has(item.id));
    const retryIcons = lacksIcons && !iconsRetried.has(language);
    if (retryIcons) iconsRetried.add(language);
    if (cache && sameBuild && cache.attempted === catalog.items.length && !retryIcons) {
      const items = new Map(catalog.items.filter(hasIcon).map((item) => [item.id, item]));
      const reused: FingerprintCache = {
        ...cache,
        createdAt: nowText(),
        total: catalog.total,
        items: cache.items.map((print) => {
          const item = items.get(print.itemId);
          return item ? { ...itemFields(item), hash: print.hash, averageHash: print.averageHash, centerHash: print.centerHash, color: print.color } : print;
        }),
      };
      await writeFingerprintCache(language, reused, sources.cache);
      return remember(language, reused);
    }

    const started = sources.now();
    const fingerprints = await build(catalog, manifest, cache, onProgress);
    const built: FingerprintCache = {
      schema: 3,
      version: catalog.version,
      createdAt: nowText(),
      attempted: catalog.items.length,
      total: catalog.total,
      buildMs: Math.max(0, sources.now() - started),
      // A manifest names every item that has a fingerprint at all; a shorter answer than asked is the whole source.
      limit: manifest || catalog.items.length < wanted ? limit : wanted,
      items: fingerprints,
    };
    if (manifest) built.manifestVersion = manifest.version;
    await writeFingerprintCache(language, built, sources.cache);
    return remember(language, built);
  }

  return {
    load(language, limit = DEFAULT_FINGERPRINT_LIMIT, onProgress) {
      const inMemory = memory.get(language);
      if (inMemory && holdsEnough(inMemory.cache, limit)) return Promise.resolve(inMemory.catalog);
      const key = `${language}:${limit}`;
      const pending = running.get(key);
      if (pending) return pending;
      const load = loadNow(language, limit, onProgress).finally(() => running.delete(key));
      running.set(key, load);
      return load;
    },
  };
}
