// Journal analytics over 20 sessions of 1 000 raids: everything the journal view computes from
// the journal (trend, comparison, totals, per-session figures), timed in Node's V8 on the
// interface's own modules. The floor beside it is a plain sort of the same raids by start time,
// which the trend cannot avoid.
import { createServer } from 'vite';
import { journalFixture } from './journalFixture.mjs';

const RUNS = 15;
const server = await createServer({ root: new URL('..', import.meta.url).pathname, logLevel: 'error', server: { middlewareMode: true, hmr: false } });
try {
  const analytics = await server.ssrLoadModule('/src/journal/analytics.ts');
  const journal = journalFixture({ sessions: 20, raidsPerSession: 1000 });
  const sessions = analytics.sessionsNewestFirst(journal);
  const now = Date.now();
  // Each run gets fresh session objects, as after a change of the journal: nothing cached helps.
  const median = (fn) => {
    const samples = [];
    for (let i = 0; i < RUNS; i += 1) {
      const fresh = sessions.map((session) => ({ ...session }));
      const start = performance.now();
      fn(fresh);
      samples.push(performance.now() - start);
    }
    return samples.sort((a, b) => a - b)[Math.floor(RUNS / 2)];
  };
  const all = (fresh) => {
    analytics.raidTrend(fresh);
    analytics.sessionComparison(fresh);
    analytics.journalTotals(fresh, now);
    fresh.forEach(analytics.sessionFigures);
  };
  all(sessions); // warm-up
  const figure = median(all);
  const floor = median((fresh) => fresh.flatMap((s) => s.raids).sort((a, b) => (a.startedAt < b.startedAt ? -1 : a.startedAt > b.startedAt ? 1 : 0)));
  console.log(
    `journal: analytics of 20 sessions x 1 000 raids, median of ${RUNS}: ${figure.toFixed(2)} ms (target < 16 ms); ` +
      `a plain sort of the raids ${floor.toFixed(2)} ms, ratio ${(figure / floor).toFixed(1)}`,
  );
} finally {
  await server.close();
}
