// The fingerprint catalogue kept in the page's cache store, one entry per game-data language, with
// the hashes written as hexadecimal text. Writing one language's entry removes the others.

import { hashText, parseHash } from './fingerprint';
import type { TextStore } from './fingerprintStore';
import type { ItemFingerprint } from './itemFingerprint';

export const FINGERPRINT_CACHE_PREFIX = 'nox-inventory-fingerprints-v3-';

export interface FingerprintCache {
  schema: 3;
  version: string;
  manifestVersion?: string;
  priceVersion?: string;
  /** ISO time of the build or of the last price update. */
  createdAt: string;
  /** Number of catalogue items the build worked through. */
  attempted: number;
  total: number;
  buildMs?: number;
  /**
   * The largest limit this build satisfies although it may hold fewer fingerprints: items without
   * icons count against the source's total but can never have one.
   */
  limit?: number;
  items: ItemFingerprint[];
}

type StoredFingerprint = Omit<ItemFingerprint, 'hash' | 'averageHash' | 'centerHash'> & { hash: string; averageHash: string; centerHash: string };

export function fingerprintCacheKey(language: string): string {
  return `${FINGERPRINT_CACHE_PREFIX}${language}`;
}

const isText = (value: unknown): value is string => typeof value === 'string';
const isCount = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value) && value >= 0;
const optionalNumber = (value: unknown) => value === undefined || (typeof value === 'number' && Number.isFinite(value));

function readFingerprint(value: unknown): ItemFingerprint | null {
  if (typeof value !== 'object' || value === null) return null;
  const raw = value as Record<string, unknown>;
  const hash = parseHash(raw.hash);
  const averageHash = parseHash(raw.averageHash);
  const centerHash = parseHash(raw.centerHash);
  if (hash === null || averageHash === null || centerHash === null) return null;
  if (!isText(raw.itemId) || !isText(raw.name) || !isText(raw.iconUrl) || !isCount(raw.width) || !isCount(raw.height)) return null;
  if (typeof raw.value !== 'number' || !optionalNumber(raw.fleaPrice) || !optionalNumber(raw.traderPrice)) return null;
  if (!Array.isArray(raw.color) || !raw.color.every((entry) => typeof entry === 'number')) return null;
  return { ...(raw as unknown as StoredFingerprint), hash, averageHash, centerHash, color: raw.color as number[] };
}

function parseCache(text: string): FingerprintCache | null {
  let raw: Record<string, unknown>;
  try {
    raw = JSON.parse(text) as Record<string, unknown>;
  } catch {
    return null;
  }
  if (typeof raw !== 'object' || raw === null || raw.schema !== 3 || !isText(raw.version) || !isText(raw.createdAt)) return null;
  if (!isCount(raw.attempted) || !isCount(raw.total) || !Array.isArray(raw.items)) return null;
  if (raw.buildMs !== undefined && !isCount(raw.buildMs)) return null;
  const cache: FingerprintCache = {
    schema: 3,
    version: raw.version,
    createdAt: raw.createdAt,
    attempted: raw.attempted,
    total: raw.total,
    items: raw.items.flatMap((item) => readFingerprint(item) ?? []),
  };
  if (isText(raw.manifestVersion)) cache.manifestVersion = raw.manifestVersion;
  if (isText(raw.priceVersion)) cache.priceVersion = raw.priceVersion;
  if (isCount(raw.buildMs)) cache.buildMs = raw.buildMs;
  if (isCount(raw.limit)) cache.limit = raw.limit;
  return cache;
}

/** The cache entry of a language; an unreadable entry is deleted. */
export async function readFingerprintCache(language: string, store: TextStore): Promise<FingerprintCache | null> {
  const key = fingerprintCacheKey(language);
  let text: string | null;
  try {
    text = await store.get(key);
  } catch {
    return null;
  }
  if (text === null) return null;
  const cache = parseCache(text);
  if (!cache) await store.remove(key).catch(() => {});
  return cache;
}

/**
 * Writes the entry and removes the other languages' entries; a store that refuses is ignored
 * (the catalogue is still answered from memory and the next start builds again).
 */
export async function writeFingerprintCache(language: string, cache: FingerprintCache, store: TextStore): Promise<void> {
  const items: StoredFingerprint[] = cache.items.map((item) => ({
    ...item, hash: hashText(item.hash), averageHash: hashText(item.averageHash), centerHash: hashText(item.centerHash),
  }));
  const key = fingerprintCacheKey(language);
  try {
    await store.set(key, JSON.stringify({ ...cache, items }));
    const others = (await store.keys()).filter((other) => other.startsWith(FINGERPRINT_CACHE_PREFIX) && other !== key);
    await Promise.all(others.map((other) => store.remove(other)));
  } catch {
    // quota or a closed database: the catalogue is still returned from memory
  }
}

/** Deletes the entries earlier versions kept in local storage, which every store shares. */
export function removeLegacyCacheEntries(storage: Storage): void {
  try {
    const keys = Array.from({ length: storage.length }, (_, index) => storage.key(index) ?? '');
    for (const key of keys) if (key.startsWith(FINGERPRINT_CACHE_PREFIX)) storage.removeItem(key);
  } catch {
    // an unreadable local storage holds nothing to free
  }
}
