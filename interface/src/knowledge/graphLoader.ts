// Loading the quest graph: the service's answer, kept once (in the core when present, else in
// local storage) as the fallback for the next failed load, localised with the entity index.

import { api, type ApiClient } from '../shell/apiClient';
import { nox } from '../shell/bridge';
import { GAMEDATA_IMAGES_URL, GAMEDATA_URL } from '../shell/config';
import { loadEntityIndex, localizeGraph, type CommunitySource, type EntityIndex } from './entityIndex';
import type { GameMode, QuestGraph, QuestNode, QuestObjective } from './questGraph';

export const GRAPH_CACHE_PREFIX = 'nox-quest-graph-v3';

export function graphCacheKey(language: string, mode: GameMode): string {
  return `${GRAPH_CACHE_PREFIX}:${language}:${mode}`;
}

interface CachedGraph {
  cachedAt: string;
  graph: QuestGraph;
}

async function readCachedGraph(key: string): Promise<QuestGraph | null> {
  const storage = nox()?.storage;
  let text: string | null;
  try {
    text = storage?.get ? await storage.get(key) : localStorage.getItem(key);
  } catch {
    return null;
  }
  if (!text) return null;
  try {
    return normalizeGraph((JSON.parse(text) as Partial<CachedGraph>).graph);
  } catch {
    return null;
  }
}

async function writeCachedGraph(key: string, graph: QuestGraph): Promise<void> {
  // Serialising a large graph takes a while: not before the view has shown it.
  await new Promise((resolve) => setTimeout(resolve, 0));
  const text = JSON.stringify({ cachedAt: new Date().toISOString(), graph } satisfies CachedGraph);
  const storage = nox()?.storage;
  try {
    if (storage?.set) await storage.set(key, text);
    else localStorage.setItem(key, text);
  } catch {
    // The cache only serves a later failed load; losing it is not worth an error.
  }
}

type Loose<T> = { [K in keyof T]?: unknown };

const stringOf = (value: unknown, fallback = ''): string => (typeof value === 'string' ? value : fallback);
const whole = (value: unknown): number | null => (typeof value === 'number' && Number.isFinite(value) ? Math.trunc(value) : null);
const texts = (value: unknown): string[] => (Array.isArray(value) ? value.filter((entry) => typeof entry === 'string') : []);
const objects = (value: unknown): Record<string, unknown>[] =>
  Array.isArray(value) ? value.filter((entry) => typeof entry === 'object' && entry !== null) : [];

function normalizeObjective(raw: Loose<QuestObjective>): QuestObjective {
  return {
    ...(raw as Partial<QuestObjective>),
    id: typeof raw.id === 'string' ? raw.id : null,
    description: stringOf(raw.description),
    maps: texts(raw.maps),
    item_ids: texts(raw.item_ids),
    required_count: whole(raw.required_count) ?? 1,
    found_in_raid: raw.found_in_raid === true,
    optional: raw.optional === true,
    map_x_percent: typeof raw.map_x_percent === 'number' ? raw.map_x_percent : null,
    map_y_percent: typeof raw.map_y_percent === 'number' ? raw.map_y_percent : null,
  };
}

const GAME_ID = /^[0-9a-f]{24}$/i;

function normalizeNode(raw: Loose<QuestNode>): QuestNode {
  const id = stringOf(raw.id);
  const trader = stringOf(raw.trader);
  // Older answers name the trader by its id alone.
  const traderId = stringOf(raw.trader_id) || (GAME_ID.test(trader) ? trader : '');
  return {
    ...(raw as Partial<QuestNode>),
    id,
    name: stringOf(raw.name, id),
    trader,
    trader_id: traderId || undefined,
    map: typeof raw.map === 'string' && raw.map !== '' ? raw.map : null,
    min_player_level: whole(raw.min_player_level),
    experience: whole(raw.experience) ?? 0,
    prerequisites: texts(raw.prerequisites),
    objectives: objects(raw.objectives).map(normalizeObjective),
    finish_rewards: typeof raw.finish_rewards === 'object' && raw.finish_rewards !== null ? (raw.finish_rewards as QuestNode['finish_rewards']) : {},
  };
}

/** The graph with every member the view reads in its expected form; null when it is no graph. */
export function normalizeGraph(value: unknown): QuestGraph | null {
  if (typeof value !== 'object' || value === null) return null;
  const raw = value as Loose<QuestGraph>;
  if (!Array.isArray(raw.nodes)) return null;
  const nodes = objects(raw.nodes).filter((node) => typeof node.id === 'string' && node.id !== '').map(normalizeNode);
  const edges = objects(raw.edges).flatMap((edge) =>
    typeof edge.source === 'string' && typeof edge.target === 'string' ? [{ source: edge.source, target: edge.target }] : [],
  );
  return {
    source: stringOf(raw.source),
    revision: stringOf(raw.revision),
    generated_at: stringOf(raw.generated_at),
    game_version: stringOf(raw.game_version),
    game_mode: raw.game_mode === 'pve' ? 'pve' : 'regular',
    language: raw.language === 'ru' || raw.language === 'zh' ? raw.language : 'en',
    nodes,
    edges,
  };
}

export interface GraphLoad {
  graph: QuestGraph;
  /** True when the service failed and the stored graph is shown. */
  fromCache: boolean;
}

export interface GraphLoadOptions {
  language: string;
  mode?: GameMode;
  signal?: AbortSignal;
  client?: ApiClient;
  community?: CommunitySource;
}

/** Requests the graph and the entity index together; a failed request falls back to the cache. */
export async function loadQuestGraph(options: GraphLoadOptions): Promise<GraphLoad> {
  const { language, mode = 'regular', signal, client = api } = options;
  const key = graphCacheKey(language, mode);
  const query = new URLSearchParams({ lang: language, mode });
  // Names come from the configured community game-data service, wherever the desktop core points it.
  const community = options.community ?? { dataUrl: GAMEDATA_URL, imageUrl: GAMEDATA_IMAGES_URL };
  const index = loadEntityIndex(language, community, signal).then(
    (value): EntityIndex | null => value,
    () => null,
  );
  let graph: QuestGraph;
  let fromCache = false;
  try {
    const answer = normalizeGraph(await client.request<unknown>(`/v1/knowledge/quests/graph?${query}`, { signal }));
    if (!answer) throw new Error('knowledge graph is unavailable');
    graph = answer;
    void writeCachedGraph(key, graph);
  } catch (error) {
    if (signal?.aborted) throw error;
    const cached = await readCachedGraph(key);
    if (!cached) throw error;
    graph = cached;
    fromCache = true;
  }
  const entities = await index;
  // Without an index, names and ids stay as the service sent them.
  return { graph: entities ? localizeGraph(graph, entities) : graph, fromCache };
}
