// Small quest graphs for the knowledge tests.
import type { QuestGraph, QuestNode, QuestObjective } from './questGraph';

export function objective(partial: Partial<QuestObjective> = {}): QuestObjective {
  return {
    id: null, description: '', maps: [], item_ids: [], required_count: 1, found_in_raid: false, optional: false,
    map_x_percent: null, map_y_percent: null, ...partial,
  };
}

export function quest(id: string, partial: Partial<QuestNode> = {}): QuestNode {
  return {
    id, name: `Quest ${id}`, trader: 'Prapor', map: null, min_player_level: null, experience: 100, prerequisites: [], objectives: [],
    ...partial,
  };
}

export function graphOf(nodes: QuestNode[], edges: [string, string][] = [], partial: Partial<QuestGraph> = {}): QuestGraph {
  return {
    source: 'nox', revision: 'r1', generated_at: '2026-01-01T00:00:00Z', game_version: '1.0', game_mode: 'regular', language: 'en',
    nodes, edges: edges.map(([source, target]) => ({ source, target })), ...partial,
  };
}
