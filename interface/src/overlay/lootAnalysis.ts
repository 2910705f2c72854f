// The loot analysis of one combined frame: the regions recognised in the two zones laid out over
// the whole picture, an item counted once where the zones overlap, the free cells, each item's
// worth, and what in the backpack a loot item should replace.

import { itemValue, valuePerCell, type LootItem } from '../accounting/lootItem';
import { recommendReplacement } from '../accounting/replacement';
import type { Locale } from '../preferences/preferences';
import type { PixelPicture } from '../recognition/preprocess';
import type { RecognitionResult, RecognizedRegion } from '../recognition/recognizer';
import type { Candidate } from '../recognition/scoring';
import type { Grid } from '../recognition/grid';
import { localeTag } from '../shell/i18n/localeTag';
import { formatRoubles } from '../shell/i18n/numbers';
import { depthInZone, overlapShare, SAME_THING_SHARE, type PixelBox, type Zone, type ZoneName } from './lootZones';

export interface ZoneRecognition {
  zone: Zone;
  /** The zone's pixels, cut from the combined frame. */
  picture: PixelPicture;
  result: RecognitionResult | null;
}

export type Quality = 'legendary' | 'epic' | 'rare' | 'uncommon' | 'common';

/** A rectangle in percent of the whole picture. */
export interface PercentBox {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface AnalysedItem {
  /** Zone and region index, such as "loot-3". */
  id: string;
  zone: ZoneName;
  regionIndex: number;
  region: RecognizedRegion;
  /** The best candidate when the region is matched. */
  best: Candidate | null;
  /** The backpack entry the item stands for; an unidentified one has no item id and value 0. */
  item: LootItem & { identified: boolean; iconUrl?: string };
  value: number;
  valuePerCell: number;
  quality: Quality;
  box: PercentBox;
  pixels: PixelBox;
  /** Loot only: a recommendation says to take it. */
  worthTaking?: boolean;
  /** Inventory only: the loot item that should replace this one, with its gain. */
  replacement?: { lootName: string; gain: number; text: string };
}

export interface EmptyCell {
  id: string;
  zone: ZoneName;
  box: PercentBox;
}

export interface LootAnalysis {
  width: number;
  height: number;
  items: AnalysedItem[];
  emptyCells: EmptyCell[];
  /** Inventory grid cells no inventory item takes. */
  freeCells: number;
  matched: number;
}

export interface ObservedItem {
  itemId: string;
  count: number;
  source: ZoneName;
}

const QUALITY_FLOORS: readonly [Quality, number][] = [
  ['legendary', 120_000],
  ['epic', 60_000],
  ['rare', 30_000],
  ['uncommon', 12_000],
];

export function qualityOf(perCell: number): Quality {
  return QUALITY_FLOORS.find(([, floor]) => perCell >= floor)?.[0] ?? 'common';
}

function percentBox(box: PixelBox, width: number, height: number): PercentBox {
  return {
    left: (box.left / width) * 100,
    top: (box.top / height) * 100,
    width: ((box.right - box.left) / width) * 100,
    height: ((box.bottom - box.top) / height) * 100,
  };
}

function cellBox(zone: Zone, grid: Pick<Grid, 'vertical' | 'horizontal'>, column: number, row: number, width: number, height: number): PixelBox {
  return {
    left: zone.left + (grid.vertical[column] as number),
    top: zone.top + (grid.horizontal[row] as number),
    right: zone.left + (grid.vertical[column + width] as number),
    bottom: zone.top + (grid.horizontal[row + height] as number),
  };
}

/** The backpack entry of a region: the best candidate's catalogue data, or the unidentified placeholder. */
function itemOf(id: string, region: RecognizedRegion, best: Candidate | null): AnalysedItem['item'] {
  if (!best) return { id, itemId: '', name: '', width: region.width, height: region.height, value: 0, source: 'overlay', identified: false };
  const item: AnalysedItem['item'] = {
    id,
    itemId: best.itemId,
    name: best.name,
    width: best.width,
    height: best.height,
    value: best.value,
    source: 'overlay',
    // Loot taken in a raid is found in raid, so the market counts for it.
    foundInRaid: true,
    identified: true,
    iconUrl: best.iconUrl,
  };
  if (best.fleaPrice !== undefined) item.fleaPrice = best.fleaPrice;
  if (best.traderPrice !== undefined) item.traderPrice = best.traderPrice;
  if (best.traderName !== undefined) item.traderName = best.traderName;
  return item;
}

interface Found {
  zone: Zone;
  grid: Grid;
  region: RecognizedRegion;
  index: number;
  pixels: PixelBox;
}

/** Regions of both zones, one per item: of twins in the overlap, the one deeper inside its zone. */
function distinctRegions(zones: readonly ZoneRecognition[]): Found[] {
  const found: Found[] = [];
  for (const { zone, result } of zones) {
    if (!result) continue;
    result.regions.forEach((region, index) => {
      found.push({ zone, grid: result.grid, region, index, pixels: cellBox(zone, result.grid, region.column, region.row, region.width, region.height) });
    });
  }
  return found.filter(
    (one) =>
      !found.some(
        (other) =>
          other.zone.name !== one.zone.name &&
          overlapShare(one.pixels, other.pixels) >= SAME_THING_SHARE &&
          // Equal depths keep the loot zone's box.
          (depthInZone(other.pixels, other.zone) > depthInZone(one.pixels, one.zone) ||
            (depthInZone(other.pixels, other.zone) === depthInZone(one.pixels, one.zone) && other.zone.name === 'loot')),
      ),
  );
}

function emptyCellsOf(zones: readonly ZoneRecognition[], items: readonly PixelBox[]): { zone: ZoneName; pixels: PixelBox }[] {
  const markers: { zone: ZoneName; pixels: PixelBox }[] = [];
  for (const { zone, result } of zones) {
    if (!result) continue;
    const { grid, regions } = result;
    for (let row = 0; row < grid.rows; row += 1) {
      for (let column = 0; column < grid.columns; column += 1) {
        const covered = regions.some((r) => r.column <= column && column < r.column + r.width && r.row <= row && row < r.row + r.height);
        if (covered) continue;
        const pixels = cellBox(zone, grid, column, row, 1, 1);
        // The other zone may show this cell too, or an item over it.
        const seen = items.some((box) => overlapShare(box, pixels) >= SAME_THING_SHARE) || markers.some((marker) => overlapShare(marker.pixels, pixels) >= SAME_THING_SHARE);
        if (!seen) markers.push({ zone: zone.name, pixels });
      }
    }
  }
  return markers;
}

export function analyseLoot(width: number, height: number, zones: readonly ZoneRecognition[], locale: Locale = 'ru'): LootAnalysis {
  const regions = distinctRegions(zones);
  const items: AnalysedItem[] = regions.map(({ zone, region, index, pixels }) => {
    const id = `${zone.name}-${index}`;
    const best = region.status === 'matched' ? (region.candidates[0] ?? null) : null;
    const item = itemOf(id, region, best);
    const perCell = best ? valuePerCell(item) : 0;
    return {
      id,
      zone: zone.name,
      regionIndex: index,
      region,
      best,
      item,
      value: best ? itemValue(item) : 0,
      valuePerCell: perCell,
      quality: qualityOf(perCell),
      box: percentBox(pixels, width, height),
      pixels,
    };
  });
  const emptyCells = emptyCellsOf(zones, regions.map((found) => found.pixels)).map(({ zone, pixels }, index) => ({
    id: `empty-${index}`,
    zone,
    box: percentBox(pixels, width, height),
  }));

  const inventoryGrid = zones.find((entry) => entry.zone.name === 'inventory')?.result?.grid;
  const backpack = items.filter((entry) => entry.zone === 'inventory');
  const backpackItems = backpack.map((entry) => entry.item);
  const freeCells = inventoryGrid ? Math.max(0, inventoryGrid.columns * inventoryGrid.rows - backpack.reduce((sum, entry) => sum + entry.region.width * entry.region.height, 0)) : 0;
  const grid = { width: inventoryGrid?.columns ?? 0, height: inventoryGrid?.rows ?? 0 };
  for (const loot of items) {
    if (loot.zone !== 'loot' || !loot.best) continue;
    const advice = recommendReplacement(loot.item, backpackItems, freeCells, grid, backpackItems, locale);
    if (advice.kind === 'none') continue;
    loot.worthTaking = true;
    if (advice.kind !== 'replace') continue;
    const text = `${loot.item.name}: +₽${formatRoubles(advice.gain, localeTag(locale))}`;
    for (const removed of advice.remove) {
      const target = backpack.find((entry) => entry.item === removed);
      // Several loot items may want the same place: the note names the best of them.
      if (target && (target.replacement?.gain ?? -Infinity) < advice.gain) target.replacement = { lootName: loot.item.name, gain: advice.gain, text };
    }
  }
  return { width, height, items, emptyCells, freeCells, matched: items.filter((entry) => entry.best).length };
}

/** One entry per distinct matched item: how many regions show it and the zone it was first seen in. */
export function observedItems(analysis: Pick<LootAnalysis, 'items'>): ObservedItem[] {
  const observed = new Map<string, ObservedItem>();
  for (const entry of analysis.items) {
    if (!entry.best) continue;
    const known = observed.get(entry.best.itemId);
    if (known) known.count += 1;
    else observed.set(entry.best.itemId, { itemId: entry.best.itemId, count: 1, source: entry.zone });
  }
  return [...observed.values()];
}

/** The zone recognitions with one region's candidate chosen by the player: first, and matched. */
export function withChosenCandidate(zones: readonly ZoneRecognition[], zone: ZoneName, regionIndex: number, itemId: string): ZoneRecognition[] {
  return zones.map((entry) => {
    if (entry.zone.name !== zone || !entry.result) return entry;
    const regions = entry.result.regions.map((region, index) => {
      if (index !== regionIndex) return region;
      const chosen = region.candidates.find((candidate) => candidate.itemId === itemId);
      if (!chosen) return region;
      return { ...region, status: 'matched' as const, candidates: [chosen, ...region.candidates.filter((candidate) => candidate !== chosen)] };
    });
    return { ...entry, result: { ...entry.result, regions } };
  });
}
