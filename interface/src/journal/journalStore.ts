// The persisted journal store: sessions, raids and encounters under "nox-journal-v1".

import { createPersistedStore } from '../storage/persistedStore';
import { EMPTY_JOURNAL, JOURNAL_KEY, type Encounter, type JournalRaid, type JournalState } from './model';
import * as ops from './operations';

export interface JournalStore extends JournalState {
  startSession(): void;
  endSession(): void;
  addRaid(raid: JournalRaid): void;
  addEncounter(encounter: Encounter): void;
  removeDossier(nickname: string): void;
  updateRaid(sessionId: string, raid: JournalRaid): void;
  removeRaid(sessionId: string, raidId: string): void;
  mergeSessions(targetId: string, sourceId: string): void;
  mergeRaidFragments(sessionId: string, primaryRaidId: string, fragmentRaidId: string): void;
  clearDemo(): void;
}

export function journalOf(state: JournalState): JournalState {
  return { activeSession: state.activeSession, history: state.history, encounters: state.encounters };
}

export const useJournal = createPersistedStore<JournalStore, JournalState>(
  { name: JOURNAL_KEY, version: 1, partialize: journalOf },
  (set, get) => {
    // Operations that change nothing write nothing.
    const apply = (next: JournalState) => {
      const current = journalOf(get());
      if (next.activeSession !== current.activeSession || next.history !== current.history || next.encounters !== current.encounters) {
        set(journalOf(next));
      }
    };
    const state = () => journalOf(get());
    return {
      ...EMPTY_JOURNAL,
      startSession: () => apply(ops.startSession(state(), Date.now(), crypto.randomUUID())),
      endSession: () => apply(ops.endSession(state(), Date.now())),
      addRaid: (raid) => apply(ops.addRaid(state(), raid)),
      addEncounter: (encounter) => apply(ops.addEncounter(state(), encounter)),
      removeDossier: (nickname) => apply(ops.removeDossier(state(), nickname)),
      updateRaid: (sessionId, raid) => apply(ops.updateRaid(state(), sessionId, raid)),
      removeRaid: (sessionId, raidId) => apply(ops.removeRaid(state(), sessionId, raidId)),
      mergeSessions: (targetId, sourceId) => apply(ops.mergeSessions(state(), targetId, sourceId)),
      mergeRaidFragments: (sessionId, primaryId, fragmentId) =>
        apply(ops.mergeRaidFragments(state(), sessionId, primaryId, fragmentId)),
      clearDemo: () => apply(ops.clearDemo(state())),
    };
  },
);

/** Resolves once the stored journal has been read, so that no change overwrites it unread. */
export function journalHydrated(): Promise<void> {
  if (useJournal.persist.hasHydrated()) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = useJournal.persist.onFinishHydration(() => {
      stop();
      resolve();
    });
  });
}
