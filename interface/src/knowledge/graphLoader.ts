// Loading the quest graph: the service's answer, kept once (in the core when present, else in
// local storage) as the fallback for the next failed load, localised with the entity index.

import { api, type ApiClient } from '../shell/apiClient';
import { nox } from '../shell/bridge';
import { loadEntityIndex, localizeGraph, type CommunitySource, type EntityIndex } from './entityIndex';
import type { GameMode, QuestGraph } from './questGraph';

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
    const cached = JSON.parse(text) as Partial<CachedGraph>;
    return cached.graph && Array.isArray(cached.graph.nodes) ? cached.graph : null;
  } catch {
    return null;
  }
}

async function writeCachedGraph(key: string, graph: QuestGraph): Promise<void> {
  const text = JSON.stringify({ cachedAt: new Date().toISOString(), graph } satisfies CachedGraph);
  const storage = nox()?.storage;
  try {
    if (storage?.set) await storage.set(key, text);
    else localStorage.setItem(key, text);
  } catch {
    // The cache only serves a later failed load; losing it is not worth an error.
  }
}

export function isQuestGraph(value: unknown): value is QuestGraph {
  const graph = value as Partial<QuestGraph> | null;
  return typeof graph === 'object' && graph !== null && Array.isArray(graph.nodes) && Array.isArray(graph.edges ?? []);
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

/** The community game-data mirror of the account service. */
export function communitySource(client: ApiClient = api): CommunitySource {
  return { dataUrl: client.url('/gamedata'), imageUrl: client.url('/gamedata/images') };
}

/** Requests the graph and the entity index together; a failed request falls back to the cache. */
export async function loadQuestGraph(options: GraphLoadOptions): Promise<GraphLoad> {
  const { language, mode = 'regular', signal, client = api } = options;
  const key = graphCacheKey(language, mode);
  const query = new URLSearchParams({ lang: language, mode });
  const index = loadEntityIndex(language, options.community ?? communitySource(client), signal).then(
    (value): EntityIndex | null => value,
    () => null,
  );
  let graph: QuestGraph;
  let fromCache = false;
  try {
    const answer = await client.request<unknown>(`/v1/knowledge/quests/graph?${query}`, { signal });
    if (!isQuestGraph(answer)) throw new Error('knowledge graph is unavailable');
    graph = { ...answer, edges: answer.edges ?? [] };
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
