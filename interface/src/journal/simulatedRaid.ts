// "Simulate a raid": a generated raid whose shape follows the number already in the session.

import { useJournal } from './journalStore';
import type { JournalRaid } from './model';

const SIMULATED_MAPS = ['Таможня', 'Развязка', 'Берег', 'Лес', 'Улицы Таркова', 'Резерв'] as const;

export function simulatedRaid(n: number, now: number, id: string): JournalRaid {
  const killed = n % 3 === 2;
  return {
    id,
    map: SIMULATED_MAPS[n % SIMULATED_MAPS.length] ?? SIMULATED_MAPS[0],
    startedAt: new Date(now - (17 + 2 * n) * 60_000).toISOString(),
    durationSec: 880 + 91 * n,
    result: killed ? 'killed' : 'survived',
    pmcKills: n % 4,
    aiKills: 2 + (n % 6),
    experience: 3200 + 840 * n,
    lootValue: killed ? 42_000 : 310_000 + 73_000 * n,
    dataQuality: n % 3 === 1 ? 'ocr' : 'confirmed',
    ...(killed ? { killer: 'ZavivAdiruze' } : {}),
  };
}

export function simulateRaid(): void {
  if (!useJournal.getState().activeSession) useJournal.getState().startSession();
  const n = useJournal.getState().activeSession?.raids.length ?? 0;
  useJournal.getState().addRaid(simulatedRaid(n, Date.now(), crypto.randomUUID()));
}
