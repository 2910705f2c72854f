// The quest progress store: quest records, the player's progression and the planning data,
// persisted as one envelope.

import { createPersistedStore } from '../storage/persistedStore';
import {
  completeQuestChain, confirmQuestFromLog, emptyKnowledge, migrateKnowledge, reconcileRecords, setNote,
  setObjectiveProgress, setStatus, toggleBookmark, updateProgression,
  type KnowledgeData, type LogQuestState, type ObjectiveProgress, type Progression, type QuestStatus,
} from './progress';
import type { QuestGraph } from './questGraph';

export const KNOWLEDGE_KEY = 'nox-knowledge-v1';
export const KNOWLEDGE_VERSION = 3;

export interface KnowledgeProgressState extends KnowledgeData {
  setStatus(questId: string, status: QuestStatus): void;
  completeQuestChain(targetId: string, prerequisiteIds: readonly string[]): void;
  confirmQuestFromLog(questId: string, state: LogQuestState): void;
  setObjectiveProgress(questId: string, objectiveId: string, partial: Partial<Omit<ObjectiveProgress, 'updatedAt'>>): void;
  toggleBookmark(questId: string): void;
  setNote(questId: string, text: string): void;
  reconcileGraph(graph: Pick<QuestGraph, 'revision' | 'nodes'>): void;
  updateProgression(partial: Partial<Progression>): void;
  setPlanning(planning: KnowledgeData['planning']): void;
}

const now = () => new Date().toISOString();

export function pickKnowledge(state: KnowledgeData): KnowledgeData {
  return {
    records: state.records,
    contentRevision: state.contentRevision,
    progression: state.progression,
    planning: state.planning,
  };
}

export const useKnowledgeProgress = createPersistedStore<KnowledgeProgressState, KnowledgeData>(
  {
    name: KNOWLEDGE_KEY,
    version: KNOWLEDGE_VERSION,
    partialize: pickKnowledge,
    migrate: (stored) => migrateKnowledge(stored),
    // A stored state of the current version may still lack members (written by an older build,
    // imported or synchronised): it is completed the same way an older version is.
    merge: (stored, current) => ({ ...current, ...migrateKnowledge(stored) }),
  },
  (set, get) => ({
    ...emptyKnowledge(),
    setStatus: (questId, status) => set({ records: setStatus(get().records, questId, status, now()) }),
    completeQuestChain: (targetId, prerequisiteIds) =>
      set({ records: completeQuestChain(get().records, targetId, prerequisiteIds, now()) }),
    confirmQuestFromLog: (questId, state) => set({ records: confirmQuestFromLog(get().records, questId, state, now()) }),
    setObjectiveProgress: (questId, objectiveId, partial) =>
      set({ records: setObjectiveProgress(get().records, questId, objectiveId, partial, now()) }),
    toggleBookmark: (questId) => set({ records: toggleBookmark(get().records, questId, now()) }),
    setNote: (questId, text) => set({ records: setNote(get().records, questId, text, now()) }),
    reconcileGraph: (graph) => {
      if (get().contentRevision === graph.revision) return;
      set({ records: reconcileRecords(get().records, graph), contentRevision: graph.revision });
    },
    updateProgression: (partial) => set({ progression: updateProgression(get().progression, partial, now()) }),
    setPlanning: (planning) => set({ planning }),
  }),
);
