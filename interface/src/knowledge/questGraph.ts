// The quest graph as the account service sends it, and the walks over its edges.

export type GameMode = 'regular' | 'pve';
export type GraphLanguage = 'en' | 'ru' | 'zh';

export interface EntityReference {
  id: string;
  name: string;
  kind: EntityKind;
  icon_url: string | null;
  count?: number;
}

export type EntityKind = 'item' | 'trader' | 'map';

export interface QuestObjective {
  id: string | null;
  description: string;
  maps: string[];
  map_floor?: string | null;
  item_ids: string[];
  required_count?: number;
  found_in_raid: boolean;
  optional: boolean;
  map_x_percent: number | null;
  map_y_percent: number | null;
  references?: EntityReference[];
}

export interface FinishRewards {
  items: { item_id: string; name: string; icon_url: string | null; count: number }[];
  trader_standing: { trader_id: string; trader_name: string; standing: number }[];
  skill_levels: { skill: string; level: number }[];
  unlocks: { kind: string; id: string; item_id: string | null; item_name: string | null; name: string; level: number | null }[];
}

export interface QuestNode {
  id: string;
  name: string;
  /** The display name. */
  trader: string;
  /** The game id; absent in graphs of older services. */
  trader_id?: string;
  trader_icon_url?: string | null;
  map: string | null;
  min_player_level: number | null;
  experience: number;
  prerequisites: string[];
  verification_status?: string;
  objectives: QuestObjective[];
  finish_rewards?: Partial<FinishRewards>;
}

export interface QuestEdge {
  source: string;
  target: string;
}

export interface QuestGraph {
  source: string;
  revision: string;
  generated_at: string;
  game_version: string;
  game_mode: GameMode;
  language: GraphLanguage;
  nodes: QuestNode[];
  edges: QuestEdge[];
}

/** The value of `source` that marks the community quest-data fallback. */
export const COMMUNITY_FALLBACK_SOURCE = 'community-fallback';

export const CYCLE_ERROR_PREFIX = 'Цикл квестов: ';

export class QuestCycleError extends Error {
  readonly questId: string;
  constructor(questId: string) {
    super(`${CYCLE_ERROR_PREFIX}${questId}`);
    this.name = 'QuestCycleError';
    this.questId = questId;
  }
}

export interface QuestRelations {
  parents: ReadonlyMap<string, readonly string[]>;
  children: ReadonlyMap<string, readonly string[]>;
}

/** Parents and children of each quest; edges naming an unknown quest are ignored. */
export function questRelations(graph: Pick<QuestGraph, 'nodes' | 'edges'>): QuestRelations {
  const known = new Set(graph.nodes.map((node) => node.id));
  const parents = new Map<string, string[]>();
  const children = new Map<string, string[]>();
  for (const { source, target } of graph.edges) {
    if (!known.has(source) || !known.has(target)) continue;
    parents.set(target, [...(parents.get(target) ?? []), source]);
    children.set(source, [...(children.get(source) ?? []), target]);
  }
  return { parents, children };
}

/**
 * The unfinished quests that stand before `questId`, each after its own parents; the quest itself
 * is not listed. Throws QuestCycleError when the walk meets a quest still on its own path.
 */
export function blockersOf(questId: string, relations: QuestRelations, isCompleted: (id: string) => boolean): string[] {
  const result: string[] = [];
  const done = new Set<string>();
  const onPath = new Set<string>();
  // Iterative depth-first walk, so deep chains cannot overflow the stack.
  const stack: { id: string; next: number }[] = [{ id: questId, next: 0 }];
  onPath.add(questId);
  for (let frame = stack.at(-1); frame; frame = stack.at(-1)) {
    const parents = relations.parents.get(frame.id) ?? [];
    const parent = parents[frame.next];
    if (parent !== undefined) {
      frame.next += 1;
      if (onPath.has(parent)) throw new QuestCycleError(parent);
      if (done.has(parent) || isCompleted(parent)) continue;
      onPath.add(parent);
      stack.push({ id: parent, next: 0 });
      continue;
    }
    stack.pop();
    onPath.delete(frame.id);
    if (frame.id !== questId) {
      done.add(frame.id);
      result.push(frame.id);
    }
  }
  return result;
}

/** Every quest that this one leads to, breadth first, each once. */
export function followUpsOf(questId: string, relations: QuestRelations): string[] {
  const seen = new Set([questId]);
  const order: string[] = [];
  const queue = [questId];
  // The iterator also visits entries appended while it runs.
  for (const current of queue) {
    for (const child of relations.children.get(current) ?? []) {
      if (seen.has(child)) continue;
      seen.add(child);
      order.push(child);
      queue.push(child);
    }
  }
  return order;
}

/** The quest's map, else the first map named by its objectives. */
export function questMap(node: QuestNode): string | null {
  if (node.map) return node.map;
  for (const objective of node.objectives) if (objective.maps[0]) return objective.maps[0];
  return null;
}

/** Every map the quest names, its own and its objectives'. */
export function questMaps(node: QuestNode): string[] {
  const maps = new Set<string>();
  if (node.map) maps.add(node.map);
  for (const objective of node.objectives) for (const map of objective.maps) maps.add(map);
  return [...maps];
}
