// The persisted journal store: sessions, raids and encounters under "nox-journal-v1".

import { createPersistedStore } from '../storage/persistedStore';
import { EMPTY_JOURNAL, JOURNAL_KEY, type Encounter, type JournalRaid, type JournalState } from './model';
import * as ops from './operations';
import { journalText } from './journalText';
import { pushToast } from '../shell/toasts';

/** A refused end leaves the session running: ending it would drop `overLimit` of the oldest sessions. */
export type SessionEnd = { ended: true; dropped: number } | { ended: false; overLimit: number };

export interface JournalStore extends JournalState {
  startSession(): void;
  /** Drops the oldest sessions the journal can no longer hold only when allowed (the player agreed). */
  endSession(allowDropping?: boolean): SessionEnd;
  /** How many of the oldest sessions ending the active one now would drop. */
  sessionEndOverLimit(): number;
  /** False when the session is full; the player is told. */
  addRaid(raid: JournalRaid): boolean;
  /** A raid that belongs to a known session, active or finished (a raid recorded after the game ended). */
  addRaidToSession(sessionId: string, raid: JournalRaid): boolean;
  addEncounter(encounter: Encounter): void;
  removeDossier(nickname: string): void;
  updateRaid(sessionId: string, raid: JournalRaid): void;
  removeRaid(sessionId: string, raidId: string): void;
  /** False when the merged session would be too large; the player is told. */
  mergeSessions(targetId: string, sourceId: string): boolean;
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
    const addTo = (sessionId: string, raid: JournalRaid) => {
      if (!ops.hasRoomForRaid(state(), sessionId)) {
        pushToast(journalText('sessionFullTitle'), journalText('sessionFullBody'), 'warning');
        return false;
      }
      apply(ops.addRaidToSession(state(), sessionId, raid, Date.now()));
      return true;
    };
    return {
      ...EMPTY_JOURNAL,
      startSession: () => apply(ops.startSession(state(), Date.now(), crypto.randomUUID())),
      endSession: (allowDropping = false) => {
        const ended = ops.endSession(state(), Date.now());
        const overLimit = ops.oldestOverLimit(ended);
        if (overLimit > 0 && !allowDropping) return { ended: false, overLimit };
        apply(ops.dropOldestSessions(ended, overLimit));
        return { ended: true, dropped: overLimit };
      },
      sessionEndOverLimit: () => ops.oldestOverLimit(ops.endSession(state(), Date.now())),
      addRaid: (raid) => {
        const active = get().activeSession;
        return active ? addTo(active.id, raid) : false;
      },
      addRaidToSession: addTo,
      addEncounter: (encounter) => apply(ops.addEncounter(state(), encounter)),
      removeDossier: (nickname) => apply(ops.removeDossier(state(), nickname)),
      updateRaid: (sessionId, raid) => apply(ops.updateRaid(state(), sessionId, { ...raid, updatedAt: new Date().toISOString() })),
      removeRaid: (sessionId, raidId) => apply(ops.removeRaid(state(), sessionId, raidId)),
      mergeSessions: (targetId, sourceId) => {
        if (!ops.mergeFits(state(), targetId, sourceId)) {
          pushToast(journalText('mergeTooLargeTitle'), journalText('mergeTooLargeBody'), 'warning');
          return false;
        }
        apply(ops.mergeSessions(state(), targetId, sourceId));
        return true;
      },
      mergeRaidFragments: (sessionId, primaryId, fragmentId) =>
        apply(ops.mergeRaidFragments(state(), sessionId, primaryId, fragmentId)),
      clearDemo: () => apply(ops.clearDemo(state())),
    };
  },
);
