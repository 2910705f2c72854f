// Preparation planning: the shipped hideout and craft file, the planning operations behind the
// progress store, and what the player still needs for quests, hideout and planned crafts against
// what they own. Framework-free.

import type { Locale } from '../preferences/preferences';
import { isRecord } from '../shell/looseValues';
import type { Planning, QuestProgress } from './progress';
import type { GameMode, QuestNode } from './questGraph';

export const PLANNING_URL = '/data/planning-v1.json';
export const PLANNING_SCHEMA_ERROR = 'Planning schema mismatch';

type Names = Partial<Record<Locale, string>>;

export interface PlanningRequirement {
  item_id: string;
  count: number;
  found_in_raid: boolean;
}

export interface StationLevel {
  level: number;
  construction_time_sec: number;
  items: PlanningRequirement[];
  station_requirements: { station_id: string; level: number }[];
  trader_requirements: { trader: string; level: number }[];
  skill_requirements: { skill: string; level: number }[];
}

export interface Station {
  id: string;
  names: Names;
  image_url: string;
  levels: StationLevel[];
}

export interface PlanningItem {
  names: Names;
  short_names?: Names;
  icon_url: string | null;
  flea_price: number | null;
  best_trader_price: number | null;
  best_trader_name: string | null;
}

export interface Craft {
  id: string;
  station_id: string;
  level: number;
  duration_sec: number;
  required_items: { item_id: string; count: number; tool: boolean; quest_item: boolean }[];
  rewards: { item_id: string; count: number }[];
  task_unlock: string | null;
  profit_per_hour?: number | null;
}

export interface PlanningFile {
  schema_version: 1;
  generated_at: string;
  content_sha256: string;
  stations: Station[];
  items: Record<string, PlanningItem>;
  crafts_by_mode: Record<GameMode, Craft[]>;
}

export interface CraftStart {
  craftId: string;
  stationId: string;
  name: string;
  durationSec: number;
  inputCost: number;
  outputValue: number;
}

export interface ActiveCraft extends CraftStart {
  id: string;
  startedAt: string;
  finishesAt: string;
}

export interface SeenItem {
  count: number;
  observations: number;
  firstSeenAt: string;
  lastSeenAt: string;
  sources: string[];
}

/** The file, or the reason it cannot be used. */
export async function loadPlanningFile(fetcher: typeof fetch = fetch, signal?: AbortSignal): Promise<PlanningFile> {
  const response = await fetcher(PLANNING_URL, signal ? { signal } : {});
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const file: unknown = await response.json();
  if (!isRecord(file) || file.schema_version !== 1 || !isRecord(file.crafts_by_mode)) throw new Error(PLANNING_SCHEMA_ERROR);
  return file as unknown as PlanningFile;
}

// --- operations ---

const clampWhole = (value: number, high: number) => (Number.isFinite(value) ? Math.min(high, Math.max(0, Math.floor(value))) : 0);
const MAX_CRAFT_SECONDS = 31_536_000;

export function setHideoutLevel(planning: Planning, stationId: string, level: number): Planning {
  return { ...planning, hideoutLevels: { ...planning.hideoutLevels, [stationId]: clampWhole(level, 10) } };
}

export function setInventoryCount(planning: Planning, itemId: string, count: number): Planning {
  return { ...planning, inventoryCounts: { ...planning.inventoryCounts, [itemId]: clampWhole(count, 100_000_000) } };
}

/** Removes the id when present, else appends it and keeps the last `limit`. */
function toggled(list: readonly string[], id: string, limit: number): string[] {
  return list.includes(id) ? list.filter((entry) => entry !== id) : [...list, id].slice(-limit);
}

export function toggleFavorite(planning: Planning, itemId: string): Planning {
  return { ...planning, favorites: toggled(planning.favorites, itemId, 500) };
}

export function togglePlannedCraft(planning: Planning, craftId: string): Planning {
  return { ...planning, plannedCrafts: toggled(planning.plannedCrafts, craftId, 100) };
}

export function setPriceOverride(planning: Planning, itemId: string, price: number | null): Planning {
  const priceOverrides = Object.fromEntries(Object.entries(planning.priceOverrides).filter(([id]) => id !== itemId));
  if (price !== null) priceOverrides[itemId] = clampWhole(price, 1_000_000_000);
  return { ...planning, priceOverrides };
}

export function startCraft(planning: Planning, craft: CraftStart, id: string, nowMs: number): Planning {
  const timer: ActiveCraft = {
    id,
    ...craft,
    startedAt: new Date(nowMs).toISOString(),
    finishesAt: new Date(nowMs + clampWhole(craft.durationSec, MAX_CRAFT_SECONDS) * 1000).toISOString(),
  };
  return { ...planning, activeCrafts: [...planning.activeCrafts, timer].slice(-100) };
}

export function finishCraft(planning: Planning, id: string): Planning {
  return { ...planning, activeCrafts: planning.activeCrafts.filter((craft) => craft.id !== id) };
}

export interface Observation {
  itemId?: unknown;
  count?: unknown;
  source?: unknown;
}

export function observeItems(planning: Planning, observations: readonly unknown[], now: string): Planning {
  const seenItems = { ...planning.seenItems };
  for (const entry of observations) {
    if (!isRecord(entry) || typeof entry.itemId !== 'string' || !entry.itemId) continue;
    const old = seenItems[entry.itemId];
    const count = clampWhole(typeof entry.count === 'number' ? entry.count : 1, 100_000);
    const source = typeof entry.source === 'string' ? entry.source : 'unknown';
    seenItems[entry.itemId] = {
      count: Math.max(old?.count ?? 0, count),
      observations: Math.min(1_000_000, (old?.observations ?? 0) + 1),
      firstSeenAt: old?.firstSeenAt ?? now,
      lastSeenAt: now,
      sources: [...(old?.sources ?? []).filter((known) => known !== source), source].slice(-3),
    };
  }
  return { ...planning, seenItems };
}

// --- names, prices, economics ---

export function localName(names: Names | undefined, locale: Locale, fallback: string): string {
  return names?.[locale] || names?.en || fallback;
}

export const itemName = (file: PlanningFile | null, id: string, locale: Locale): string => localName(file?.items[id]?.names, locale, id);

/** Live catalogue prices of an item, when the catalogue knows it. */
export interface LivePrice {
  flea: number | null;
  trader: number | null;
}

export function itemPrice(id: string, planning: Pick<Planning, 'priceOverrides'>, file: PlanningFile | null, live: ReadonlyMap<string, LivePrice>): number {
  const override = planning.priceOverrides[id];
  if (override !== undefined) return override;
  const known = live.get(id);
  const item = file?.items[id];
  const flea = known?.flea ?? item?.flea_price ?? 0;
  const trader = known?.trader ?? item?.best_trader_price ?? 0;
  return Math.max(flea, trader, 0);
}

export interface CraftEconomics {
  input: number;
  output: number;
  profit: number;
  perHour: number;
}

export function craftEconomics(craft: Craft, price: (id: string) => number): CraftEconomics {
  const input = craft.required_items
    .filter((entry) => !entry.tool)
    .reduce((total, entry) => total + Math.max(0, price(entry.item_id) * entry.count), 0);
  const output = craft.rewards.reduce((total, entry) => total + price(entry.item_id) * entry.count, 0);
  const profit = output - input;
  return { input, output, profit, perHour: craft.duration_sec ? Math.round(profit / (craft.duration_sec / 3600)) : 0 };
}

/** Crafts of the mode matching the search, best profit per hour first, at most 40. */
export function craftCatalogue(crafts: readonly Craft[], search: string, describe: (craft: Craft) => string): Craft[] {
  const needle = search.trim().toLowerCase();
  const rate = (craft: Craft) => (typeof craft.profit_per_hour === 'number' ? craft.profit_per_hour : -Infinity);
  return crafts
    .filter((craft) => !needle || describe(craft).toLowerCase().includes(needle))
    .sort((a, b) => rate(b) - rate(a))
    .slice(0, 40);
}

/** Rounded up: minutes under an hour, hours under a day, else days. */
export function durationParts(seconds: number): [number, 'min' | 'h' | 'd'] {
  if (seconds < 3600) return [Math.ceil(seconds / 60), 'min'];
  if (seconds < 86_400) return [Math.ceil(seconds / 3600), 'h'];
  return [Math.ceil(seconds / 86_400), 'd'];
}

// --- needs ---

export type NeedKind = 'craft' | 'quest' | 'hideout';

export interface NeedSource {
  kind: NeedKind;
  context: string;
  count: number;
}

export interface Need {
  itemId: string;
  name: string;
  required: number;
  foundInRaidRequired: number;
  owned: number;
  remaining: number;
  sources: NeedSource[];
}

export interface NeedInputs {
  file: PlanningFile | null;
  mode: GameMode;
  locale: Locale;
  planning: Planning;
  records: Readonly<Record<string, QuestProgress>>;
  quests: readonly QuestNode[];
}

interface NeedEntry extends NeedSource {
  itemId: string;
  foundInRaid: boolean;
}

function questEntries({ records, quests }: NeedInputs): NeedEntry[] {
  const entries: NeedEntry[] = [];
  for (const quest of quests) {
    const record = records[quest.id];
    if (record?.status !== 'active') continue;
    for (const objective of quest.objectives) {
      const progress = objective.id === null ? undefined : record.objectives[objective.id];
      if (progress?.complete) continue;
      for (const reference of objective.references ?? []) {
        if (reference.kind !== 'item') continue;
        const need = Math.max(1, reference.count ?? objective.required_count ?? 1);
        const have = Math.min(need, progress?.current ?? 0);
        if (need > have) {
          entries.push({ itemId: reference.id, count: need - have, kind: 'quest', context: quest.name, foundInRaid: objective.found_in_raid });
        }
      }
    }
  }
  return entries;
}

function hideoutEntries({ file, planning, locale }: NeedInputs): NeedEntry[] {
  return (file?.stations ?? []).flatMap((station) => {
    const next = (planning.hideoutLevels[station.id] ?? 0) + 1;
    const level = station.levels.find((candidate) => candidate.level === next);
    const context = `${localName(station.names, locale, station.id)} ${next}`;
    return (level?.items ?? []).map((item) => ({ itemId: item.item_id, count: item.count, kind: 'hideout' as const, context, foundInRaid: item.found_in_raid }));
  });
}

function craftEntries({ file, mode, planning, locale }: NeedInputs): NeedEntry[] {
  const crafts = new Map((file?.crafts_by_mode[mode] ?? []).map((craft) => [craft.id, craft]));
  return planning.plannedCrafts.flatMap((craftId) => {
    const craft = crafts.get(craftId);
    if (!craft) return [];
    const reward = craft.rewards[0];
    const context = reward ? itemName(file, reward.item_id, locale) : craft.id;
    return craft.required_items
      .filter((entry) => !entry.tool)
      .map((entry) => ({ itemId: entry.item_id, count: entry.count, kind: 'craft' as const, context, foundInRaid: false }));
  });
}

/** Every item still needed, most missing first, then by name. */
export function planningNeeds(inputs: NeedInputs): Need[] {
  const needs = new Map<string, Need>();
  for (const entry of [...craftEntries(inputs), ...questEntries(inputs), ...hideoutEntries(inputs)]) {
    const need = needs.get(entry.itemId) ?? {
      itemId: entry.itemId,
      name: itemName(inputs.file, entry.itemId, inputs.locale),
      required: 0,
      foundInRaidRequired: 0,
      owned: Math.max(0, inputs.planning.inventoryCounts[entry.itemId] ?? 0),
      remaining: 0,
      sources: [],
    };
    need.required += entry.count;
    if (entry.foundInRaid) need.foundInRaidRequired += entry.count;
    need.sources.push({ kind: entry.kind, context: entry.context, count: entry.count });
    needs.set(entry.itemId, need);
  }
  return [...needs.values()]
    .map((need) => ({ ...need, remaining: Math.max(0, need.required - need.owned) }))
    .sort((a, b) => b.remaining - a.remaining || a.name.localeCompare(b.name));
}
