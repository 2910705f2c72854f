// A deterministic journal for the browser tests and the journal benchmarks: finished sessions,
// newest first, each with its raids in start order.
const MAPS = ['Таможня', 'Развязка', 'Берег', 'Лес', 'Улицы Таркова', 'Резерв', 'Маяк'];
const RESULTS = ['survived', 'survived', 'killed', 'run-through', 'survived', 'killed'];
const DAY_MS = 86_400_000;

export function journalFixture({ sessions = 20, raidsPerSession = 10, start = Date.parse('2026-01-01T08:00:00.000Z') } = {}) {
  const history = [];
  for (let s = 0; s < sessions; s += 1) {
    const sessionStart = start + (sessions - 1 - s) * DAY_MS;
    const raids = [];
    for (let r = 0; r < raidsPerSession; r += 1) {
      const n = s * 7 + r;
      const result = RESULTS[n % RESULTS.length];
      raids.push({
        id: `raid-${s}-${r}`,
        map: MAPS[n % MAPS.length],
        startedAt: new Date(sessionStart + r * 60_000).toISOString(),
        durationSec: 600 + (n % 20) * 60,
        result,
        pmcKills: n % 4,
        aiKills: 1 + (n % 5),
        experience: 2000 + (n % 9) * 500,
        lootValue: result === 'survived' ? 100_000 + (n % 11) * 25_000 : 0,
        dataQuality: n % 3 === 0 ? 'ocr' : 'confirmed',
        ...(result === 'killed' ? { killer: `Hunter${n % 13}` } : {}),
      });
    }
    history.push({
      id: `session-${s}`,
      startedAt: new Date(sessionStart).toISOString(),
      endedAt: new Date(sessionStart + Math.max(1, raidsPerSession) * 60_000 + 3_600_000).toISOString(),
      profileStart: { capturedAt: new Date(sessionStart).toISOString(), kd: 2, pmcKills: 100, deaths: 50, survivalRate: 50, level: 40, prestige: 1 },
      profileStartQuality: s % 2 === 0 ? 'manual' : 'unknown',
      raids,
    });
  }
  return { activeSession: null, history, encounters: [] };
}

export function journalEnvelope(options) {
  return JSON.stringify({ state: journalFixture(options), version: 1 });
}
