// The filtered quest list of the knowledge view. Framework-free so the list can be measured.

import type { QuestProgress, QuestStatus } from './progress';
import type { QuestGraph, QuestNode } from './questGraph';
import { seasonReasons, type SeasonContext } from './season';

export type StatusFilter = 'all' | 'bookmarks' | 'planned' | 'active' | 'completed';
export type LevelFilter = 'any' | 15 | 30 | 45;

export interface QuestFilters {
  search: string;
  trader: string | null;
  map: string | null;
  maxLevel: LevelFilter;
  status: StatusFilter;
}

export const EMPTY_FILTERS: QuestFilters = { search: '', trader: null, map: null, maxLevel: 'any', status: 'all' };
export const LIST_LIMIT = 120;

const collator = new Intl.Collator('ru', { sensitivity: 'base' });

/** Text searched for each quest: name, trader and every objective's description, lower-cased. */
export interface IndexedQuest {
  node: QuestNode;
  haystack: string;
  maps: ReadonlySet<string>;
  available: boolean;
}

// Default Unicode case folding already treats Cyrillic as Russian does.
function lower(text: string): string {
  return text.toLowerCase();
}

export function indexQuests(graph: QuestGraph, season: SeasonContext): IndexedQuest[] {
  return graph.nodes.map((node) => {
    const maps = new Set<string>();
    if (node.map) maps.add(node.map);
    for (const objective of node.objectives) for (const map of objective.maps) maps.add(map);
    const text = [node.name, node.trader, ...node.objectives.map((objective) => objective.description)].join(' ');
    return { node, haystack: lower(text), maps, available: seasonReasons(node, season).length === 0 };
  });
}

export function tradersOf(graph: QuestGraph): string[] {
  return [...new Set(graph.nodes.map((node) => node.trader))].sort(collator.compare);
}

export function mapsOf(graph: QuestGraph): string[] {
  const maps = new Set<string>();
  for (const node of graph.nodes) {
    if (node.map) maps.add(node.map);
    for (const objective of node.objectives) for (const map of objective.maps) maps.add(map);
  }
  return [...maps].sort(collator.compare);
}

/**
 * The status a quest shows. The season locks a quest only while nobody said otherwise: a status
 * the player chose or the game log reported (a verified completion above all) stands.
 */
export function effectiveStatus(available: boolean, record: QuestProgress | undefined): QuestStatus {
  const status = record?.status ?? 'planned';
  return available || status !== 'planned' ? status : 'locked';
}

export function filterQuests(
  quests: readonly IndexedQuest[],
  filters: QuestFilters,
  records: Readonly<Record<string, QuestProgress>>,
  limit = LIST_LIMIT,
): IndexedQuest[] {
  const needle = lower(filters.search.trim());
  const result: IndexedQuest[] = [];
  for (const quest of quests) {
    const { node } = quest;
    if (needle && !quest.haystack.includes(needle)) continue;
    if (filters.trader !== null && node.trader !== filters.trader) continue;
    if (filters.map !== null && !quest.maps.has(filters.map)) continue;
    if (filters.maxLevel !== 'any' && (node.min_player_level ?? 0) > filters.maxLevel) continue;
    if (filters.status === 'bookmarks') {
      if (!records[node.id]?.bookmarked) continue;
    } else if (filters.status !== 'all' && effectiveStatus(quest.available, records[node.id]) !== filters.status) {
      continue;
    }
    result.push(quest);
    if (result.length >= limit) break;
  }
  return result;
}
