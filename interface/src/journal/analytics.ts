// Journal analytics: trends, breakdowns and comparisons, recomputed from the journal on demand.

import { sessionSpanSec, summarizeRaids, type JournalRaid, type JournalSession } from './model';

export interface GroupFigures {
  survivalRate: number;
  pmcKd: number;
  lootPerHour: number;
}

export interface MapFigures extends GroupFigures {
  map: string;
  raids: number;
}

export interface TimeBucket {
  label: string;
  raids: number;
  survivalRate: number;
}

export interface TrendPoint {
  raidId: string;
  index: number;
  pmcKd: number;
  survivalRate: number;
  lootPerHour: number;
}

export interface RaidTrend {
  averageLifeSec: number;
  averageRaidSec: number;
  lootPerHour: number;
  xpPerHour: number;
  pmcKillsPerHour: number;
  bestRaidLoot: number;
  currentSurvivalStreak: number;
  bestSurvivalStreak: number;
  currentDeathStreak: number;
  worstDeathStreak: number;
  maps: MapFigures[];
  timeBuckets: TimeBucket[];
  points: TrendPoint[];
}

export interface SessionComparison {
  currentRaids: number;
  previousRaids: number;
  kdDeltaPrevious: number;
  kdDeltaAverage: number;
  survivalDeltaPrevious: number;
  survivalDeltaAverage: number;
  lootPerHourDeltaPrevious: number;
}

const perHour = (amount: number, seconds: number) => (seconds === 0 ? 0 : (amount / seconds) * 3600);
const kdOf = (kills: number, deaths: number) => (deaths === 0 ? kills : kills / deaths);

function groupFigures(raids: readonly JournalRaid[]): GroupFigures {
  const summary = summarizeRaids(raids);
  return { survivalRate: summary.survivalRate, pmcKd: summary.pmcKd, lootPerHour: perHour(summary.lootValue, summary.raidTimeSec) };
}

/** Labels exist in Russian only. */
export function timeOfDayLabel(hour: number): string {
  if (hour < 6) return 'Ночь';
  if (hour < 12) return 'Утро';
  if (hour < 18) return 'День';
  return 'Вечер';
}

function groupBy<K>(raids: readonly JournalRaid[], key: (raid: JournalRaid) => K): Map<K, JournalRaid[]> {
  const groups = new Map<K, JournalRaid[]>();
  for (const raid of raids) {
    const k = key(raid);
    const group = groups.get(k);
    if (group) group.push(raid);
    else groups.set(k, [raid]);
  }
  return groups;
}

export function raidsOldestFirst(sessions: readonly JournalSession[]): JournalRaid[] {
  return sessions
    .flatMap((session) => session.raids)
    .sort((a, b) => (a.startedAt < b.startedAt ? -1 : a.startedAt > b.startedAt ? 1 : 0));
}

export function raidTrend(sessions: readonly JournalSession[]): RaidTrend {
  const raids = raidsOldestFirst(sessions);
  let deaths = 0;
  let survivals = 0;
  let pmcKills = 0;
  let duration = 0;
  let loot = 0;
  let experience = 0;
  let killedDuration = 0;
  let bestRaidLoot = 0;
  let survivalStreak = 0;
  let deathStreak = 0;
  let bestSurvivalStreak = 0;
  let worstDeathStreak = 0;
  const points: TrendPoint[] = [];
  raids.forEach((raid, i) => {
    pmcKills += raid.pmcKills;
    duration += raid.durationSec;
    loot += raid.lootValue;
    experience += raid.experience;
    bestRaidLoot = Math.max(bestRaidLoot, raid.lootValue);
    if (raid.result === 'survived') {
      survivals += 1;
      survivalStreak += 1;
      deathStreak = 0;
    } else if (raid.result === 'killed') {
      deaths += 1;
      killedDuration += raid.durationSec;
      deathStreak += 1;
      survivalStreak = 0;
    } else {
      survivalStreak = 0;
      deathStreak = 0;
    }
    bestSurvivalStreak = Math.max(bestSurvivalStreak, survivalStreak);
    worstDeathStreak = Math.max(worstDeathStreak, deathStreak);
    points.push({
      raidId: raid.id,
      index: i + 1,
      pmcKd: kdOf(pmcKills, deaths),
      survivalRate: (survivals / (i + 1)) * 100,
      lootPerHour: perHour(loot, duration),
    });
  });
  const count = raids.length;
  const maps = [...groupBy(raids, (raid) => raid.map)]
    .map(([map, group]) => ({ map, raids: group.length, ...groupFigures(group) }))
    .sort((a, b) => b.raids - a.raids || b.survivalRate - a.survivalRate);
  const timeBuckets = [...groupBy(raids, (raid) => timeOfDayLabel(new Date(raid.startedAt).getHours()))].map(
    ([label, group]) => ({ label, raids: group.length, survivalRate: groupFigures(group).survivalRate }),
  );
  return {
    averageLifeSec: count === 0 ? 0 : deaths > 0 ? killedDuration / deaths : duration / count,
    averageRaidSec: count === 0 ? 0 : duration / count,
    lootPerHour: perHour(loot, duration),
    xpPerHour: perHour(experience, duration),
    pmcKillsPerHour: perHour(pmcKills, duration),
    bestRaidLoot,
    currentSurvivalStreak: survivalStreak,
    bestSurvivalStreak,
    currentDeathStreak: deathStreak,
    worstDeathStreak,
    maps,
    timeBuckets,
    points,
  };
}

export interface SessionFigures {
  kd: number;
  survival: number;
  raids: number;
  lootPerHour: number;
}

export function sessionFigures(session: JournalSession): SessionFigures {
  const trend = raidTrend([session]);
  const last = trend.points.at(-1);
  return { kd: last?.pmcKd ?? 0, survival: last?.survivalRate ?? 0, raids: session.raids.length, lootPerHour: trend.lootPerHour };
}

/** The newest session against the one before it and against the average of all earlier ones. */
export function sessionComparison(sessionsNewestFirst: readonly JournalSession[]): SessionComparison | null {
  if (sessionsNewestFirst.length < 2) return null;
  const [current, previous, ...rest] = sessionsNewestFirst.map(sessionFigures) as [SessionFigures, SessionFigures, ...SessionFigures[]];
  const earlier = [previous, ...rest];
  const mean = (pick: (figures: SessionFigures) => number) => earlier.reduce((sum, f) => sum + pick(f), 0) / earlier.length;
  return {
    currentRaids: current.raids,
    previousRaids: previous.raids,
    kdDeltaPrevious: current.kd - previous.kd,
    kdDeltaAverage: current.kd - mean((f) => f.kd),
    survivalDeltaPrevious: current.survival - previous.survival,
    survivalDeltaAverage: current.survival - mean((f) => f.survival),
    lootPerHourDeltaPrevious: current.lootPerHour - previous.lootPerHour,
  };
}

export const CHART_WIDTH = 720;
export const CHART_PLOT_HEIGHT = 150;
export const CHART_HEIGHT = 170;

/** Positions of a series in the chart's plot area. */
export function chartPoints(values: readonly number[]): { x: number; y: number }[] {
  if (values.length === 0) return [];
  const top = Math.max(...values, 1);
  const bottom = Math.min(...values, 0);
  const span = Math.max(1, top - bottom);
  const n = values.length;
  return values.map((v, i) => ({
    x: n === 1 ? CHART_WIDTH / 2 : (i / (n - 1)) * CHART_WIDTH,
    y: CHART_PLOT_HEIGHT - ((v - bottom) / span) * CHART_PLOT_HEIGHT,
  }));
}

export interface JournalTotals {
  sessions: number;
  raids: number;
  totalTimeSec: number;
  pmcKd: number;
}

export function journalTotals(sessions: readonly JournalSession[], now: number): JournalTotals {
  const raids = sessions.flatMap((session) => session.raids);
  return {
    sessions: sessions.length,
    raids: raids.length,
    totalTimeSec: Math.floor(sessions.reduce((sum, session) => sum + sessionSpanSec(session, now), 0)),
    pmcKd: summarizeRaids(raids).pmcKd,
  };
}

export function sessionsNewestFirst(state: { activeSession: JournalSession | null; history: readonly JournalSession[] }): JournalSession[] {
  return state.activeSession ? [state.activeSession, ...state.history] : [...state.history];
}
