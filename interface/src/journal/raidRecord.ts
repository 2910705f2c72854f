// A raid seen in the game's log (start and end) waiting for the player to say how it ended.
// Nothing is recorded without the player's answer.

import { create } from 'zustand';
import { useJournal } from './journalStore';
import type { JournalRaid, RaidResult } from './model';

export interface RaidFromLog {
  map: string;
  startedAt: string;
  durationSec: number;
  /** The session that was running when the raid started. */
  sessionId?: string;
}

interface RaidRecordState {
  pending: RaidFromLog | null;
  offer(raid: RaidFromLog): void;
  dismiss(): void;
}

export const useRaidRecord = create<RaidRecordState>()((set) => ({
  pending: null,
  offer: (raid) => set({ pending: raid }),
  dismiss: () => set({ pending: null }),
}));

export function raidFromLog({ map, startedAt, durationSec }: RaidFromLog, result: RaidResult, id: string): JournalRaid {
  return { id, map, startedAt, durationSec, result, pmcKills: 0, aiKills: 0, experience: 0, lootValue: 0, dataQuality: 'event-only' };
}

/**
 * Records the waiting raid with the player's result in the session it was played in, even when
 * the game has ended that session meanwhile; without that session, in the running or a new one.
 */
export function recordPendingRaid(result: RaidResult): void {
  const pending = useRaidRecord.getState().pending;
  if (!pending) return;
  const raid = raidFromLog(pending, result, crypto.randomUUID());
  const journal = useJournal.getState();
  const known = pending.sessionId !== undefined &&
    (journal.activeSession?.id === pending.sessionId || journal.history.some((session) => session.id === pending.sessionId));
  if (known && pending.sessionId !== undefined) {
    journal.addRaidToSession(pending.sessionId, raid);
  } else {
    if (!journal.activeSession) journal.startSession();
    useJournal.getState().addRaid(raid);
  }
  useRaidRecord.getState().dismiss();
}
