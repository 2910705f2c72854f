import { describe, expect, it } from 'vitest';
import { chartPoints, journalAnalytics, journalTotals, raidTrend, sessionComparison } from './analytics';
import type { JournalRaid } from './model';
import { raid, session } from './testJournal';

/** Raids an hour apart, oldest first, from the given results. */
function raidsOf(results: JournalRaid['result'][], overrides: Partial<JournalRaid> = {}): JournalRaid[] {
  return results.map((result, i) => raid({ id: `r${i}`, result, startedAt: `2026-01-01T${String(10 + i).padStart(2, '0')}:00:00.000Z`, ...overrides }));
}

describe('raid trend', () => {
  it('keeps streaks across the raids in start order, whichever session holds them', () => {
    const raids = raidsOf(['survived', 'survived', 'run-through', 'killed', 'survived']);
    const pick = (...indexes: number[]) => raids.filter((_, i) => indexes.includes(i)).reverse();
    const trend = raidTrend([session({ id: 'x', raids: pick(4, 2) }), session({ id: 'y', raids: pick(3, 0, 1) })]);
    expect(trend).toMatchObject({ currentSurvivalStreak: 1, bestSurvivalStreak: 2, currentDeathStreak: 0, worstDeathStreak: 1 });
    expect(trend.points.map((p) => p.raidId)).toEqual(['r0', 'r1', 'r2', 'r3', 'r4']);
  });

  it.each([
    ['life counts only deaths', [['killed', 600], ['survived', 1800], ['survived', 1800]], 600, 1400],
    ['without deaths life is the mean raid', [['survived', 100], ['run-through', 300]], 200, 200],
    ['no raids', [], 0, 0],
  ] as const)('%s', (_, shape, life, average) => {
    const raids = shape.map(([result, durationSec], i) => raid({ id: `r${i}`, result, durationSec }));
    expect(raidTrend([session({ raids })])).toMatchObject({ averageLifeSec: life, averageRaidSec: average });
  });

  it('gives cumulative points and hourly rates', () => {
    const raids = [
      raid({ id: 'a', startedAt: '2026-01-01T10:00:00.000Z', result: 'killed', pmcKills: 0, durationSec: 0 }),
      raid({ id: 'b', startedAt: '2026-01-01T11:00:00.000Z', result: 'survived', pmcKills: 2, durationSec: 1800, lootValue: 100_000, experience: 5000 }),
    ];
    const trend = raidTrend([session({ raids })]);
    expect(trend.points).toEqual([
      { raidId: 'a', startedAt: '2026-01-01T10:00:00.000Z', index: 1, pmcKd: 0, survivalRate: 0, lootPerHour: 0 },
      { raidId: 'b', startedAt: '2026-01-01T11:00:00.000Z', index: 2, pmcKd: 2, survivalRate: 50, lootPerHour: 200_000 },
    ]);
    expect(trend).toMatchObject({ lootPerHour: 200_000, xpPerHour: 10_000, pmcKillsPerHour: 4, bestRaidLoot: 100_000 });
  });

  it('orders maps by raids, then survival, and time buckets by first raid', () => {
    const at = (hour: number, day = 1) => new Date(2026, 0, day, hour).toISOString();
    const raids = [
      ...['killed', 'killed', 'survived'].map((result, i) => raid({ id: `l${i}`, map: 'Лес', result: result as JournalRaid['result'], startedAt: at(23, 1 + i) })),
      ...['survived', 'survived', 'killed'].map((result, i) => raid({ id: `t${i}`, map: 'Таможня', result: result as JournalRaid['result'], startedAt: at(5, 5 + i) })),
      raid({ id: 'z', map: 'Берег', startedAt: at(13, 9) }),
    ];
    const trend = raidTrend([session({ raids })]);
    expect(trend.maps.map((m) => [m.map, m.raids, Math.round(m.survivalRate)])).toEqual([['Таможня', 3, 67], ['Лес', 3, 33], ['Берег', 1, 100]]);
    expect(trend.timeBuckets.map((b) => b.label)).toEqual(['Вечер', 'Ночь', 'День']);
  });

  it('puts the same moment in one time bucket whether written in UTC or with an offset', () => {
    const forms = ['2026-01-01T10:00:00.000Z', '2026-01-01T10:00Z', '2026-01-01T12:00:00+02:00', '2026-01-01T10:00:00Z'];
    const trend = raidTrend([session({ raids: forms.map((startedAt, i) => raid({ id: `f${i}`, startedAt })) })]);
    expect(trend.timeBuckets).toEqual([{ label: trend.timeBuckets[0]?.label, raids: 4, survivalRate: 100 }]);
  });
});

describe('journal analytics', () => {
  it('are computed once for the same journal and again after a change', () => {
    const history = [session({ raids: raidsOf(['survived', 'killed']) })];
    const first = journalAnalytics({ activeSession: null, history });
    expect(journalAnalytics({ activeSession: null, history })).toBe(first);
    const changed = journalAnalytics({ activeSession: null, history: [...history] });
    expect(changed).not.toBe(first);
    expect(changed.trend).toEqual(first.trend);
  });
});

describe('session comparison', () => {
  // K/D 2.0, 1.0, 3.0: one death each and 2, 1 and 3 kills.
  const withKd = (id: string, kills: number) => session({ id, raids: [raid({ id: `${id}r`, result: 'killed', pmcKills: kills, durationSec: 3600, lootValue: kills * 1000 })] });

  it('compares the newest with the previous session and the earlier average', () => {
    expect(sessionComparison([withKd('c', 2), withKd('p', 1), withKd('o', 3)])).toEqual({
      currentRaids: 1, previousRaids: 1, kdDeltaPrevious: 1, kdDeltaAverage: 0, survivalDeltaPrevious: 0, survivalDeltaAverage: 0, lootPerHourDeltaPrevious: 1000,
    });
  });

  it('needs two sessions', () => {
    expect(sessionComparison([withKd('c', 2)])).toBeNull();
  });
});

describe('chart and totals', () => {
  it.each([
    ['one point in the middle', [5], [{ x: 360, y: 0 }]],
    ['zeros on the bottom line', [0, 0, 0], [{ x: 0, y: 150 }, { x: 360, y: 150 }, { x: 720, y: 150 }]],
    ['negative values widen the span', [-1, 1], [{ x: 0, y: 150 }, { x: 720, y: 0 }]],
  ])('%s', (_, values, points) => {
    expect(chartPoints(values)).toEqual(points);
  });

  it('places a series on a given range: survival on 0..100 whatever its values', () => {
    expect(chartPoints([50, 100], Infinity, { bottom: 0, top: 100 })).toEqual([{ x: 0, y: 75 }, { x: 720, y: 0 }]);
  });

  it('places at most the limit of positions, scaled over every value', () => {
    // The 10 at position 1 is not among the placed ones, yet it sets the top of the scale.
    const values = Array.from({ length: 1000 }, (_, i) => (i === 1 ? 10 : 5));
    expect(chartPoints(values, 3)).toEqual([{ x: 0, y: 75 }, { x: (500 / 999) * 720, y: 75 }, { x: 720, y: 75 }]);
  });

  it('scales a series longer than the engines allow as call arguments', () => {
    const points = chartPoints(Array.from({ length: 500_000 }, (_, i) => i), 720);
    expect(points).toHaveLength(720);
    expect(points.at(-1)).toEqual({ x: 720, y: 0 });
  });

  it('sums session time up to now for the active one and takes K/D over all raids', () => {
    const now = Date.parse('2026-01-01T12:00:00.000Z');
    const totals = journalTotals(
      [
        session({ id: 'live', startedAt: '2026-01-01T11:00:00.000Z', endedAt: undefined, raids: [raid({ pmcKills: 3 })] }),
        session({ id: 'old', startedAt: '2026-01-01T08:00:00.000Z', endedAt: '2026-01-01T08:30:00.500Z', raids: [raid({ result: 'killed' })] }),
        session({ id: 'odd', startedAt: '2026-01-01T09:00:00.000Z', endedAt: '2026-01-01T08:00:00.000Z' }),
      ],
      now,
    );
    expect(totals).toEqual({ sessions: 3, raids: 2, totalTimeSec: 3600 + 1800, pmcKd: 3 });
  });
});
