// The shared needs list: what the player's active quests still ask for, then the needs added by
// hand (persisted). Quest needs follow the progress records; manual ones are edited here.
import type { QuestProgress } from '../knowledge/progress';
import type { QuestGraph } from '../knowledge/questGraph';
import { createPersistedStore } from '../storage/persistedStore';
import type { SquadNeed } from './squadProtocol';

export const MANUAL_NEEDS_KEY = 'nox-preparation-needs-v1';
export const MAX_MANUAL_NEEDS = 200;
export const MAX_NEED_QUANTITY = 999;
export const MAX_NEED_NAME = 160;

export type ManualSource = 'hideout' | 'bookmark';
export const MANUAL_CONTEXT: Record<ManualSource, string> = {
  hideout: 'Active construction',
  bookmark: 'Personal bookmark',
};

/** Items the active quests still need, keyed by quest and item. */
export function questNeeds(graph: QuestGraph | null, records: Record<string, QuestProgress>): SquadNeed[] {
  if (!graph) return [];
  const needs = new Map<string, SquadNeed>();
  for (const node of graph.nodes) {
    const record = records[node.id];
    if (record?.status !== 'active') continue;
    for (const objective of node.objectives) {
      const progress = objective.id ? record.objectives[objective.id] : undefined;
      if (progress?.complete) continue;
      for (const reference of objective.references ?? []) {
        if (reference.kind !== 'item') continue;
        const need = Math.max(1, reference.count ?? objective.required_count ?? 1);
        const remaining = Math.max(0, need - (progress?.current ?? 0));
        if (remaining <= 0) continue;
        const key = `${node.id}:${reference.id}`;
        const existing = needs.get(key);
        if (existing) existing.quantity += remaining;
        else
          needs.set(key, {
            id: key, item_id: reference.id, name: reference.name, quantity: remaining, source: 'quest', context: node.name,
            ...(reference.icon_url ? { icon_url: reference.icon_url } : {}),
          });
      }
    }
  }
  return [...needs.values()];
}

/** The manual needs with one more of `name`: merged into the same name, source and context. */
export function addManualNeed(needs: readonly SquadNeed[], name: string, source: ManualSource, id: string): SquadNeed[] {
  const trimmed = name.trim().slice(0, MAX_NEED_NAME);
  if (!trimmed) return [...needs];
  const context = MANUAL_CONTEXT[source];
  const lower = trimmed.toLowerCase();
  const index = needs.findIndex((need) => need.name.toLowerCase() === lower && need.source === source && need.context === context);
  if (index >= 0) {
    return needs.map((need, at) => (at === index ? { ...need, quantity: Math.min(MAX_NEED_QUANTITY, need.quantity + 1) } : need));
  }
  return [...needs, { id, name: trimmed, quantity: 1, source, context }].slice(-MAX_MANUAL_NEEDS);
}

export interface ManualNeedsState {
  items: SquadNeed[];
  add(name: string, source: ManualSource): void;
  remove(id: string): void;
}

export const useManualNeeds = createPersistedStore<ManualNeedsState, Pick<ManualNeedsState, 'items'>>(
  { name: MANUAL_NEEDS_KEY, version: 1, partialize: (state) => ({ items: state.items }) },
  (set, get) => ({
    items: [],
    add: (name, source) => set({ items: addManualNeed(get().items, name, source, crypto.randomUUID()) }),
    remove: (id) => set({ items: get().items.filter((need) => need.id !== id) }),
  }),
);
