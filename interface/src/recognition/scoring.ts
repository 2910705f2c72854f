// Names a region's item: compares the fingerprint of its pixels with the catalogue fingerprints of
// the same size and ranks them.

import type { PictureFingerprint } from '../accounting/fingerprint';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import { applyLearnedChoice, type LearnedChoices } from '../accounting/learnedMatches';

export type RegionStatus = 'matched' | 'ambiguous' | 'unknown';

/** A catalogue item proposed for a region, with how well it matches. */
export type Candidate = Pick<ItemFingerprint, 'itemId' | 'name' | 'iconUrl' | 'width' | 'height' | 'value' | 'fleaPrice' | 'traderPrice' | 'traderName'> & {
  /** Hamming distance of the main hash, 0..64. */
  distance: number;
  /** 0..100. */
  confidence: number;
};

export const DEFAULT_MATCH_THRESHOLD = 72;
const UNKNOWN_BELOW = 58;
const MIN_MARGIN = 4;
const MAX_CANDIDATES = 5;

/** A catalogue fingerprint with its hashes split into 32-bit halves for fast distances. */
interface PreparedEntry {
  entry: ItemFingerprint;
  /** High and low halves of hash, averageHash and centerHash (a missing hash repeats the main one). */
  halves: Uint32Array;
}

/** Catalogue fingerprints grouped by size ("w×h"). */
export interface PreparedCatalog {
  all: PreparedEntry[];
  bySize: Map<string, PreparedEntry[]>;
}

const sizeKey = (width: number, height: number) => `${width}x${height}`;

const prepared = new WeakMap<readonly ItemFingerprint[], PreparedCatalog>();

function split(hash: bigint, into: Uint32Array, at: number): void {
  into[at] = Number((hash >> 32n) & 0xffffffffn);
  into[at + 1] = Number(hash & 0xffffffffn);
}

/** The catalogue grouped by size, kept for as long as the same list is used. */
export function prepareCatalog(catalog: readonly ItemFingerprint[]): PreparedCatalog {
  const known = prepared.get(catalog);
  if (known) return known;
  const all: PreparedEntry[] = [];
  const bySize = new Map<string, PreparedEntry[]>();
  for (const entry of catalog) {
    const halves = new Uint32Array(6);
    split(entry.hash, halves, 0);
    // Entries from older caches may lack the secondary hashes; the main distance stands in.
    split(typeof entry.averageHash === 'bigint' ? entry.averageHash : entry.hash, halves, 2);
    split(typeof entry.centerHash === 'bigint' ? entry.centerHash : entry.hash, halves, 4);
    const item = { entry, halves };
    all.push(item);
    const key = sizeKey(entry.width, entry.height);
    const group = bySize.get(key);
    if (group) group.push(item);
    else bySize.set(key, [item]);
  }
  const result = { all, bySize };
  prepared.set(catalog, result);
  return result;
}

function popcount32(word: number): number {
  let bits = word >>> 0;
  bits -= (bits >>> 1) & 0x55555555;
  bits = (bits & 0x33333333) + ((bits >>> 2) & 0x33333333);
  return Math.imul((bits + (bits >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24;
}

const distanceAt = (a: Uint32Array, b: Uint32Array, at: number) =>
  popcount32(((a[at] as number) ^ (b[at] as number)) >>> 0) + popcount32(((a[at + 1] as number) ^ (b[at + 1] as number)) >>> 0);

function colorSimilarity(a: readonly number[], b: readonly number[]): number {
  if (!a.length || !b.length) return 1;
  if (a.length !== b.length) return 0.5;
  let difference = 0;
  for (let i = 0; i < a.length; i += 1) difference += Math.abs((a[i] as number) - (b[i] as number));
  return 1 - difference / (a.length * 15);
}

/** Confidence of a catalogue entry for a region: appearance from the three hashes and colours, and size. */
function candidateConfidence(region: Uint32Array, color: readonly number[], item: PreparedEntry, sizeFactor: number): { distance: number; confidence: number } {
  const d1 = distanceAt(region, item.halves, 0);
  const d2 = distanceAt(region, item.halves, 2);
  const d3 = distanceAt(region, item.halves, 4);
  const appearance = (1 - d1 / 64) * 0.45 + (1 - d2 / 64) * 0.25 + (1 - d3 / 64) * 0.2 + colorSimilarity(color, item.entry.color ?? []) * 0.1;
  const confidence = Math.min(100, Math.max(0, Math.round((appearance * 0.88 + sizeFactor * 0.12) * 100)));
  return { distance: d1, confidence };
}

function candidateOf(entry: ItemFingerprint, distance: number, confidence: number): Candidate {
  const candidate: Candidate = {
    itemId: entry.itemId,
    name: entry.name,
    iconUrl: entry.iconUrl,
    width: entry.width,
    height: entry.height,
    value: entry.value ?? 0,
    distance,
    confidence,
  };
  if (entry.fleaPrice !== undefined) candidate.fleaPrice = entry.fleaPrice;
  if (entry.traderPrice !== undefined) candidate.traderPrice = entry.traderPrice;
  if (entry.traderName !== undefined) candidate.traderName = entry.traderName;
  return candidate;
}

/** Up to five candidates for a region of width × height cells, best first, learned matches applied. */
export function scoreCandidates(
  print: PictureFingerprint,
  width: number,
  height: number,
  catalog: PreparedCatalog,
  learned: LearnedChoices = {},
): readonly Candidate[] {
  const pool = catalog.bySize.get(sizeKey(width, height)) ?? catalog.bySize.get(sizeKey(height, width)) ?? catalog.all;
  const region = new Uint32Array(6);
  split(print.hash, region, 0);
  split(print.averageHash, region, 2);
  split(print.centerHash, region, 4);
  const scored: { item: PreparedEntry; distance: number; confidence: number }[] = [];
  for (const item of pool) {
    const { width: w, height: h } = item.entry;
    const sizeFactor = w === width && h === height ? 1 : w === height && h === width ? 0.82 : 0.2;
    scored.push({ item, ...candidateConfidence(region, print.color, item, sizeFactor) });
  }
  scored.sort((a, b) => b.confidence - a.confidence || a.distance - b.distance);
  const best = scored.slice(0, MAX_CANDIDATES).map(({ item, distance, confidence }) => candidateOf(item.entry, distance, confidence));
  return applyLearnedChoice(learned, print, best);
}

export function regionStatus(candidates: readonly Pick<Candidate, 'confidence'>[], threshold = DEFAULT_MATCH_THRESHOLD): RegionStatus {
  const best = candidates[0];
  if (!best || best.confidence < UNKNOWN_BELOW) return 'unknown';
  const margin = best.confidence - (candidates[1]?.confidence ?? 0);
  return best.confidence >= threshold && margin >= MIN_MARGIN ? 'matched' : 'ambiguous';
}
