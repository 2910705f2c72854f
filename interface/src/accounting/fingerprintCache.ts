// The fingerprint catalogue kept in local storage, one entry per game-data language, with the
// hashes written as hexadecimal text.

import { hashText, parseHash } from './fingerprint';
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
export function readFingerprintCache(language: string, storage: Storage): FingerprintCache | null {
  const key = fingerprintCacheKey(language);
  let text: string | null;
  try {
    text = storage.getItem(key);
  } catch {
    return null;
  }
  if (text === null) return null;
  const cache = parseCache(text);
  if (!cache) {
    try {
      storage.removeItem(key);
    } catch {
      // nothing more to do about a storage that cannot delete
    }
  }
  return cache;
}

/** Writes the entry; a full local storage is ignored (the next load builds again). */
export function writeFingerprintCache(language: string, cache: FingerprintCache, storage: Storage): void {
  const items: StoredFingerprint[] = cache.items.map((item) => ({
    ...item, hash: hashText(item.hash), averageHash: hashText(item.averageHash), centerHash: hashText(item.centerHash),
  }));
  try {
    storage.setItem(fingerprintCacheKey(language), JSON.stringify({ ...cache, items }));
  } catch {
    // quota: the catalogue is still returned from memory
  }
}
