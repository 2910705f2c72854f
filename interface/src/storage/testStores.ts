// Stored texts of the five exported stores, as the app writes them, for data transfer tests.

import { lootItem } from '../accounting/testLoot';
import { raid, session } from '../journal/testJournal';
import type { Encounter, JournalState } from '../journal/model';
import { DEFAULT_PREFERENCES, pickPreferences } from '../preferences/preferences';
import { emptyKnowledge, setObjectiveProgress, setStatus } from '../knowledge/progress';
import type { Waypoint } from '../knowledge/routePlan';
import type { ExportedStore } from './importValidation';

export const encounter = (id: string, nickname = 'Ghost'): Encounter => ({
  id,
  nickname,
  outcome: 'eliminated',
  observedAt: '2026-01-01T12:10:00.000Z',
  confidence: 80,
  source: 'dogtag',
});

export const waypoint = (id: string, order = 0): Waypoint => ({ id, map: 'customs', xPercent: 10, yPercent: 20, label: `Point ${id}`, order });

export function journalState(): JournalState {
  return {
    activeSession: session({ id: 'live', endedAt: undefined, startedAt: '2026-01-03T10:00:00.000Z', raids: [raid({ id: 'raid-live-1' })] }),
    history: [
      session({ id: 's1', raids: [raid({ id: 'raid-0001', killer: 'Tagilla' }), raid({ id: 'raid-0002', startedAt: '2026-01-01T13:00:00.000Z' })] }),
      session({ id: 's2', startedAt: '2026-01-02T10:00:00.000Z', raids: [] }),
    ],
    encounters: [encounter('e1')],
  };
}

export function knowledgeState() {
  const now = '2026-01-01T00:00:00.000Z';
  let records = setStatus({}, 'quest-a', 'completed', now);
  records = setObjectiveProgress(records, 'quest-b', 'obj-1', { current: 2, required: 5 }, now);
  return { ...emptyKnowledge(), records };
}

/** The texts the app stores for a player with a little of everything. */
export function storedTexts(): Record<ExportedStore, string> {
  const envelope = (state: unknown, version: number) => JSON.stringify({ state, version });
  const items = [lootItem('bag', { containerGrid: { width: 2, height: 2 } }), lootItem('bolts', { parentId: 'bag' })];
  return {
    'nox-journal-v1': envelope(journalState(), 1),
    'nox-loot-v1': envelope({ capacity: 40, gridWidth: 8, items }, 1),
    'nox-knowledge-v1': envelope(knowledgeState(), 3),
    'nox-preferences-v1': envelope(pickPreferences(DEFAULT_PREFERENCES), 1),
    'nox-routes-v1': envelope({ waypoints: [waypoint('w1'), waypoint('w2', 1)] }, 1),
  };
}
