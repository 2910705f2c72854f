// Working state of the knowledge view: the loaded graph, the selection and the list filters.
// Loads supersede each other; only the latest one may change the state.

import { create } from 'zustand';
import { createRequestGuard } from '../shell/requestGuard';
import { loadQuestGraph, type GraphLoadOptions } from './graphLoader';
import { whenLoaded } from '../storage/persistedStore';
import { useKnowledgeProgress } from './knowledgeProgressStore';
import { EMPTY_FILTERS, type QuestFilters } from './questList';
import type { QuestGraph } from './questGraph';

export type LoadState = 'idle' | 'loading' | 'ready' | 'failed';

export interface KnowledgeViewState {
  graph: QuestGraph | null;
  loadState: LoadState;
  error: unknown;
  fromCache: boolean;
  selectedId: string | null;
  filters: QuestFilters;
  load(language: string, options?: Omit<GraphLoadOptions, 'language' | 'signal'>): Promise<void>;
  select(questId: string | null): void;
  setFilters(partial: Partial<QuestFilters>): void;
  resetFilters(): void;
}

const guard = createRequestGuard();

export const useKnowledgeView = create<KnowledgeViewState>()((set) => ({
  graph: null,
  loadState: 'idle',
  error: null,
  fromCache: false,
  selectedId: null,
  filters: EMPTY_FILTERS,
  async load(language, options = {}) {
    const ticket = guard.begin();
    set({ loadState: 'loading', error: null });
    try {
      const { graph, fromCache } = await loadQuestGraph({ ...options, language, signal: ticket.signal });
      if (!ticket.isCurrent()) return;
      set({ graph, fromCache, loadState: 'ready', selectedId: graph.nodes[0]?.id ?? null });
      // Reconciling before the stored records arrived would reconcile nothing and skip them later.
      const progressLoaded = await whenLoaded(useKnowledgeProgress).then(() => true, () => false);
      if (progressLoaded && ticket.isCurrent()) useKnowledgeProgress.getState().reconcileGraph(graph);
    } catch (error) {
      if (!ticket.isCurrent()) return;
      set({ loadState: 'failed', error });
    }
  },
  select: (selectedId) => set({ selectedId }),
  setFilters: (partial) => set((state) => ({ filters: { ...state.filters, ...partial } })),
  resetFilters: () => set({ filters: EMPTY_FILTERS }),
}));
