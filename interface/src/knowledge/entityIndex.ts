// Names of game entities (items, traders, maps) from the community game-data service's
// localisation files, cached for a day per language, and the localisation of a quest graph.

import type { EntityKind, EntityReference, GraphLanguage, QuestGraph, QuestNode, QuestObjective } from './questGraph';

export interface Entity {
  id: string;
  name: string;
  kind: EntityKind;
  icon_url: string | null;
}

export type EntityIndex = Record<string, Entity>;

export const ENTITY_CACHE_PREFIX = 'nox-knowledge-entities-v1:';
export const ENTITY_CACHE_TTL_MS = 86_400_000;

const HEX_ID = /^[0-9a-f]{24}$/i;
const HEX_IDS = /\b[0-9a-f]{24}\b/gi;

export const UNKNOWN_ENTITY: Record<GraphLanguage, string> = {
  en: 'Unknown game entity',
  ru: 'Неизвестный игровой объект',
  zh: '未知游戏对象',
};

export function entityLanguage(language: string): GraphLanguage {
  return language === 'ru' || language === 'zh' ? language : 'en';
}

export interface CommunitySource {
  /** Data origin, e.g. "https://host/gamedata"; files live below "/regular/". */
  dataUrl: string;
  /** Image origin for item icons and trader pictures. */
  imageUrl: string;
  fetch?: typeof fetch;
}

const FILES: readonly [string, EntityKind, string][] = [
  ['items_', 'item', 'Name'],
  ['traders_', 'trader', 'Nickname'],
  ['maps_', 'map', 'Name'],
];

function iconFor(kind: EntityKind, id: string, imageUrl: string): string | null {
  if (kind === 'item') return `${imageUrl}/${id}-icon.webp`;
  if (kind === 'trader') return `${imageUrl}/${id}.webp`;
  return null;
}

/** Entities of one localisation file: keys "<24-hex id> <word>" become entities of `kind`. */
export function entitiesFromFile(body: unknown, kind: EntityKind, word: string, imageUrl: string): Entity[] {
  const data = (body as { data?: unknown } | null)?.data;
  if (typeof body !== 'object' || body === null || typeof data !== 'object' || data === null) {
    throw new Error('invalid dataset');
  }
  const suffix = ` ${word}`;
  const entities: Entity[] = [];
  for (const [key, name] of Object.entries(data as Record<string, unknown>)) {
    if (!key.endsWith(suffix) || typeof name !== 'string') continue;
    const id = key.slice(0, -suffix.length);
    if (HEX_ID.test(id)) entities.push({ id, name, kind, icon_url: iconFor(kind, id, imageUrl) });
  }
  return entities;
}

async function fetchIndex(language: GraphLanguage, source: CommunitySource, signal?: AbortSignal): Promise<EntityIndex> {
  const get = source.fetch ?? fetch;
  const files = await Promise.all(
    FILES.map(async ([file, kind, word]) => {
      const response = await get(`${source.dataUrl}/regular/${file}${language}`, { headers: { Accept: 'application/json' }, signal });
      if (!response.ok) throw new Error(`HTTP ${response.status}`);
      return entitiesFromFile(await response.json(), kind, word, source.imageUrl);
    }),
  );
  const index: EntityIndex = {};
  for (const entity of files.flat()) index[entity.id.toLowerCase()] = entity;
  return index;
}

interface CachedIndex {
  createdAt: number;
  index: EntityIndex;
}

function readCache(key: string): CachedIndex | null {
  const text = localStorage.getItem(key);
  if (text === null) return null;
  try {
    const value = JSON.parse(text) as Partial<CachedIndex>;
    if (typeof value.createdAt === 'number' && typeof value.index === 'object' && value.index !== null) {
      return value as CachedIndex;
    }
  } catch {
    // fall through: an unreadable entry is deleted
  }
  localStorage.removeItem(key);
  return null;
}

/** The index for a language: a day-old cache at most, else fresh files, else a stale cache. */
export async function loadEntityIndex(
  language: string,
  source: CommunitySource,
  signal?: AbortSignal,
  nowMs = Date.now(),
): Promise<EntityIndex> {
  const lang = entityLanguage(language);
  const key = `${ENTITY_CACHE_PREFIX}${lang}`;
  const cached = readCache(key);
  if (cached && nowMs - cached.createdAt < ENTITY_CACHE_TTL_MS) return cached.index;
  try {
    const index = await fetchIndex(lang, source, signal);
    try {
      localStorage.setItem(key, JSON.stringify({ createdAt: nowMs, index }));
    } catch {
      // A full local storage only costs the next load a download.
    }
    return index;
  } catch (error) {
    if (cached) return cached.index;
    throw error;
  }
}

function lookup(index: EntityIndex, id: string): Entity | undefined {
  return index[id.toLowerCase()];
}

function localizeObjective(objective: QuestObjective, index: EntityIndex, unknown: string): QuestObjective {
  const references: EntityReference[] = [];
  const seen = new Set<string>();
  const add = (entity: Entity | undefined, count?: number) => {
    if (!entity || entity.kind === 'map' || seen.has(entity.id)) return;
    seen.add(entity.id);
    references.push(count === undefined ? { ...entity } : { ...entity, count });
  };
  const required = objective.required_count ?? 1;
  for (const id of objective.item_ids ?? []) add(lookup(index, id), required);
  for (const id of objective.description.match(HEX_IDS) ?? []) {
    const entity = lookup(index, id);
    add(entity, entity?.kind === 'item' ? required : undefined);
  }
  const description = objective.description.replace(HEX_IDS, (id) => lookup(index, id)?.name ?? unknown);
  const maps: string[] = [];
  for (const map of objective.maps ?? []) {
    const name = HEX_ID.test(map) ? lookup(index, map)?.name : map;
    if (name !== undefined && !maps.includes(name)) maps.push(name);
  }
  return { ...objective, description, maps, references };
}

function localizeNode(node: QuestNode, index: EntityIndex, unknown: string): QuestNode {
  const traderEntity = node.trader_id ? lookup(index, node.trader_id) : undefined;
  const trader = traderEntity?.name ?? (HEX_ID.test(node.trader) ? unknown : node.trader);
  let map = node.map;
  if (map !== null && HEX_ID.test(map)) map = lookup(index, map)?.name ?? null;
  return {
    ...node,
    trader,
    trader_icon_url: traderEntity?.icon_url ?? node.trader_icon_url ?? null,
    map,
    objectives: node.objectives.map((objective) => localizeObjective(objective, index, unknown)),
  };
}

/** Entity ids in the graph replaced by names; with an empty index raw texts stay. */
export function localizeGraph(graph: QuestGraph, index: EntityIndex): QuestGraph {
  const unknown = UNKNOWN_ENTITY[entityLanguage(graph.language)];
  return { ...graph, nodes: graph.nodes.map((node) => localizeNode(node, index, unknown)) };
}
