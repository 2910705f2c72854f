// Names a region's item: compares the fingerprint of its pixels with the catalogue fingerprints of
// the same size and ranks them.

import type { MaskedFingerprint, PictureFingerprint } from '../accounting/fingerprint';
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

/** Differing bits of the hashes at `at` among the visible ones, scaled to 64 bits (32 when none is visible). */
function distanceAt(a: Uint32Array, visible: Uint32Array, b: Uint32Array, at: number): number {
  const shown = popcount32(visible[at] as number) + popcount32(visible[at + 1] as number);
  if (!shown) return 32;
  const differing =
    popcount32(((a[at] as number) ^ (b[at] as number)) & (visible[at] as number)) +
    popcount32(((a[at + 1] as number) ^ (b[at + 1] as number)) & (visible[at + 1] as number));
  return (differing * 64) / shown;
}

/** Colour similarity over the layout cells both sides show. */
function colorSimilarity(a: readonly number[], visible: readonly boolean[], b: readonly number[]): number {
  if (!a.length || !b.length) return 1;
  if (a.length !== b.length) return 0.5;
  let difference = 0;
  let compared = 0;
  for (let i = 0; i < a.length; i += 1) {
    if (visible[Math.floor(i / 3)] === false) continue;
    difference += Math.abs((a[i] as number) - (b[i] as number));
    compared += 1;
  }
  return compared ? 1 - difference / (compared * 15) : 1;
}

/** A region's fingerprint laid out for scoring. */
interface PreparedRegion {
  halves: Uint32Array;
  visible: Uint32Array;
  color: readonly number[];
  visibleColor: readonly boolean[];
}

/**
 * Score of a catalogue entry for a region, 0..1: appearance from the three hashes and colours,
 * and size; with the main hash's distance.
 */
function candidateScore(region: PreparedRegion, item: PreparedEntry, sizeFactor: number): { distance: number; score: number } {
  const d1 = distanceAt(region.halves, region.visible, item.halves, 0);
  const d2 = distanceAt(region.halves, region.visible, item.halves, 2);
  const d3 = distanceAt(region.halves, region.visible, item.halves, 4);
  const appearance =
    (1 - d1 / 64) * 0.45 + (1 - d2 / 64) * 0.25 + (1 - d3 / 64) * 0.2 + colorSimilarity(region.color, region.visibleColor, item.entry.color ?? []) * 0.1;
  return { distance: Math.round(d1), score: appearance * 0.88 + sizeFactor * 0.12 };
}

const confidenceOf = (score: number) => Math.min(100, Math.max(0, Math.round(score * 100)));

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

/**
 * Up to five candidates for a region of width × height cells, best first (by unrounded score),
 * learned matches applied by the region's own fingerprint key (`learnedKey`, `print` when absent).
 */
export function scoreCandidates(
  print: MaskedFingerprint,
  width: number,
  height: number,
  catalog: PreparedCatalog,
  learned: LearnedChoices = {},
  learnedKey: PictureFingerprint = print,
): readonly Candidate[] {
  const pool = catalog.bySize.get(sizeKey(width, height)) ?? catalog.bySize.get(sizeKey(height, width)) ?? catalog.all;
  const region: PreparedRegion = { halves: new Uint32Array(6), visible: new Uint32Array(6), color: print.color, visibleColor: print.visibleColor };
  split(print.hash, region.halves, 0);
  split(print.averageHash, region.halves, 2);
  split(print.centerHash, region.halves, 4);
  split(print.visible.hash, region.visible, 0);
  split(print.visible.averageHash, region.visible, 2);
  split(print.visible.centerHash, region.visible, 4);
  const scored: { item: PreparedEntry; distance: number; score: number }[] = [];
  for (const item of pool) {
    const { width: w, height: h } = item.entry;
    const sizeFactor = w === width && h === height ? 1 : w === height && h === width ? 0.82 : 0.2;
    scored.push({ item, ...candidateScore(region, item, sizeFactor) });
  }
  scored.sort((a, b) => b.score - a.score || a.distance - b.distance);
  const best = scored.slice(0, MAX_CANDIDATES).map(({ item, distance, score }) => candidateOf(item.entry, distance, confidenceOf(score)));
  return applyLearnedChoice(learned, learnedKey, best);
}

export function regionStatus(candidates: readonly Pick<Candidate, 'confidence'>[], threshold = DEFAULT_MATCH_THRESHOLD): RegionStatus {
  const best = candidates[0];
  if (!best || best.confidence < UNKNOWN_BELOW) return 'unknown';
  const margin = best.confidence - (candidates[1]?.confidence ?? 0);
  return best.confidence >= threshold && margin >= MIN_MARGIN ? 'matched' : 'ambiguous';
}
