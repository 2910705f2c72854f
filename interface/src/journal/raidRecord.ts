// A raid seen in the game's log (start and end) waiting for the player to say how it ended.
// Nothing is recorded without the player's answer.

import { create } from 'zustand';
import { useJournal } from './journalStore';
import type { JournalRaid, RaidResult } from './model';

/** The journal's names of the log's map identifiers (the names the recognition flow writes). */
const JOURNAL_MAP_NAMES: Readonly<Record<string, string>> = {
  customs: 'Таможня',
  woods: 'Лес',
  shoreline: 'Берег',
  interchange: 'Развязка',
  reserve: 'Резерв',
  lighthouse: 'Маяк',
  'streets-of-tarkov': 'Улицы Таркова',
  'ground-zero': 'Эпицентр',
  'the-lab': 'Лаборатория',
  'the-labyrinth': 'Лабиринт',
  factory: 'Завод',
};
const UNKNOWN_MAP = 'Не определена';

export function journalMapName(mapId: string | undefined): string {
  if (!mapId) return UNKNOWN_MAP;
  return JOURNAL_MAP_NAMES[mapId] ?? mapId.slice(0, 100);
}

export interface RaidFromLog {
  map: string;
  startedAt: string;
  durationSec: number;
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

export function raidFromLog(raid: RaidFromLog, result: RaidResult, id: string): JournalRaid {
  return { id, ...raid, result, pmcKills: 0, aiKills: 0, experience: 0, lootValue: 0, dataQuality: 'event-only' };
}

/** Records the waiting raid with the player's result, in the running session or a new one. */
export function recordPendingRaid(result: RaidResult): void {
  const pending = useRaidRecord.getState().pending;
  if (!pending) return;
  const journal = useJournal.getState();
  if (!journal.activeSession) journal.startSession();
  useJournal.getState().addRaid(raidFromLog(pending, result, crypto.randomUUID()));
  useRaidRecord.getState().dismiss();
}
