// Journal analytics: trends, breakdowns and comparisons, recomputed from the journal on demand.

import { sessionSpanSec, summarizeRaids, type JournalRaid, type JournalSession, type RaidSummary } from './model';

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
  startedAt: string;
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

/** Running totals of a group of raids, filled during the one walk over the sorted raids. */
class GroupTotals {
  raids = 0;
  survived = 0;
  deaths = 0;
  pmcKills = 0;
  durationSec = 0;
  lootValue = 0;

  add(raid: JournalRaid): void {
    this.raids += 1;
    if (raid.result === 'survived') this.survived += 1;
    else if (raid.result === 'killed') this.deaths += 1;
    this.pmcKills += raid.pmcKills;
    this.durationSec += raid.durationSec;
    this.lootValue += raid.lootValue;
  }

  get survivalRate(): number {
    return this.raids === 0 ? 0 : (this.survived / this.raids) * 100;
  }

  figures(): GroupFigures {
    return { survivalRate: this.survivalRate, pmcKd: kdOf(this.pmcKills, this.deaths), lootPerHour: perHour(this.lootValue, this.durationSec) };
  }
}

/** The group of a key, created on its first raid: maps keep the order of first appearance. */
function groupOf<K>(groups: Map<K, GroupTotals>, key: K): GroupTotals {
  let group = groups.get(key);
  if (!group) {
    group = new GroupTotals();
    groups.set(key, group);
  }
  return group;
}

/** Labels exist in Russian only. */
export function timeOfDayLabel(hour: number): string {
  if (hour < 6) return 'Ночь';
  if (hour < 12) return 'Утро';
  if (hour < 18) return 'День';
  return 'Вечер';
}

const byStart = (a: JournalRaid, b: JournalRaid) => (a.startedAt < b.startedAt ? -1 : a.startedAt > b.startedAt ? 1 : 0);

/** All raids by start time. Sessions rarely overlap, so the oldest-first concatenation is usually sorted already. */
export function raidsOldestFirst(sessions: readonly JournalSession[]): JournalRaid[] {
  const raids: JournalRaid[] = [];
  for (let i = sessions.length - 1; i >= 0; i -= 1) for (const raid of sessions[i]?.raids ?? []) raids.push(raid);
  for (let i = 1; i < raids.length; i += 1) {
    if (byStart(raids[i - 1] as JournalRaid, raids[i] as JournalRaid) > 0) return raids.sort(byStart);
  }
  return raids;
}

const digit = (text: string, at: number) => text.charCodeAt(at) - 48;
const twoDigits = (text: string, at: number) => digit(text, at) * 10 + digit(text, at + 1);
const isDigit = (text: string, at: number) => digit(text, at) >= 0 && digit(text, at) <= 9;

/** The UTC hour of a "YYYY-MM-DDTHH:MM…Z" text as a number (YYYYMMDDHH), or -1 for another form. */
function utcHourKey(iso: string): number {
  if (iso.length < 17 || !iso.endsWith('Z') || iso[4] !== '-' || iso[7] !== '-' || iso[10] !== 'T' || iso[13] !== ':') return -1;
  for (const at of [0, 1, 2, 3, 5, 6, 8, 9, 11, 12, 14, 15]) if (!isDigit(iso, at)) return -1;
  return ((twoDigits(iso, 0) * 100 + twoDigits(iso, 2)) * 100 + twoDigits(iso, 5)) * 10_000 + twoDigits(iso, 8) * 100 + twoDigits(iso, 11);
}

/**
 * Local hour of an ISO UTC time. Parsing dates is the costliest step of the trend, so the time
 * zone's offset is looked up once per hour of UTC time and the minutes are read from the text.
 */
function localHourReader(): (iso: string) => number {
  const offsets = new Map<number, number>();
  return (iso) => {
    const key = utcHourKey(iso);
    if (key < 0) return new Date(iso).getHours();
    let offset = offsets.get(key);
    if (offset === undefined) {
      offset = -new Date(Date.parse(iso)).getTimezoneOffset();
      offsets.set(key, offset);
    }
    const minutes = twoDigits(iso, 11) * 60 + twoDigits(iso, 14) + offset;
    return Math.floor((((minutes % 1440) + 1440) % 1440) / 60);
  };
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
  const maps = new Map<string, GroupTotals>();
  const buckets = new Map<string, GroupTotals>();
  const localHour = localHourReader();
  raids.forEach((raid, i) => {
    groupOf(maps, raid.map).add(raid);
    groupOf(buckets, timeOfDayLabel(localHour(raid.startedAt))).add(raid);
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
      startedAt: raid.startedAt,
      index: i + 1,
      pmcKd: kdOf(pmcKills, deaths),
      survivalRate: (survivals / (i + 1)) * 100,
      lootPerHour: perHour(loot, duration),
    });
  });
  const count = raids.length;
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
    maps: [...maps]
      .map(([map, group]) => ({ map, raids: group.raids, ...group.figures() }))
      .sort((a, b) => b.raids - a.raids || b.survivalRate - a.survivalRate),
    timeBuckets: [...buckets].map(([label, group]) => ({ label, raids: group.raids, survivalRate: group.survivalRate })),
    points,
  };
}

export interface SessionFigures {
  kd: number;
  survival: number;
  raids: number;
  lootPerHour: number;
}

// Sessions are replaced, never changed in place, so a session object's summary never goes stale;
// the view asks for it from the comparison, the totals and each session row.
const summaries = new WeakMap<JournalSession, RaidSummary>();
function sessionSummary(session: JournalSession): RaidSummary {
  let summary = summaries.get(session);
  if (!summary) {
    summary = summarizeRaids(session.raids);
    summaries.set(session, summary);
  }
  return summary;
}

/** The figures of the session's last trend point, from its summary: order does not change totals. */
export function sessionFigures(session: JournalSession): SessionFigures {
  const summary = sessionSummary(session);
  return {
    kd: summary.pmcKd,
    survival: summary.survivalRate,
    raids: summary.raids,
    lootPerHour: perHour(summary.lootValue, summary.raidTimeSec),
  };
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

/** The values at the bottom and the top of a series' plot: 0 (or less) up to at least 1. */
export function chartRange(values: readonly number[]): { bottom: number; top: number } {
  // A loop, not Math.max(...values): a long journal's series exceeds the engines' argument limits.
  let top = 1;
  let bottom = 0;
  for (const v of values) {
    if (v > top) top = v;
    if (v < bottom) bottom = v;
  }
  return { bottom, top };
}

/**
 * Positions of a series in the chart's plot area, scaled over `range`. With `limit`, at most
 * that many evenly spaced positions are placed (one per pixel column is all a picture shows).
 */
export function chartPoints(
  values: readonly number[],
  limit = Infinity,
  { bottom, top } = chartRange(values),
): { x: number; y: number }[] {
  const n = values.length;
  if (n === 0) return [];
  const span = Math.max(1, top - bottom);
  const at = (i: number) => {
    const v = values[i] as number;
    return { x: n === 1 ? CHART_WIDTH / 2 : (i / (n - 1)) * CHART_WIDTH, y: CHART_PLOT_HEIGHT - ((v - bottom) / span) * CHART_PLOT_HEIGHT };
  };
  if (n <= limit) return values.map((_, i) => at(i));
  const step = (n - 1) / (limit - 1);
  return Array.from({ length: limit }, (_, i) => at(Math.round(i * step)));
}

export interface JournalTotals {
  sessions: number;
  raids: number;
  totalTimeSec: number;
  pmcKd: number;
}

export function journalTotals(sessions: readonly JournalSession[], now: number): JournalTotals {
  let raids = 0;
  let pmcKills = 0;
  let deaths = 0;
  let totalTimeSec = 0;
  for (const session of sessions) {
    const summary = sessionSummary(session);
    raids += summary.raids;
    pmcKills += summary.pmcKills;
    deaths += summary.deaths;
    totalTimeSec += sessionSpanSec(session, now);
  }
  return { sessions: sessions.length, raids, totalTimeSec: Math.floor(totalTimeSec), pmcKd: kdOf(pmcKills, deaths) };
}

export function sessionsNewestFirst(state: { activeSession: JournalSession | null; history: readonly JournalSession[] }): JournalSession[] {
  return state.activeSession ? [state.activeSession, ...state.history] : [...state.history];
}

export interface JournalAnalytics {
  sessions: JournalSession[];
  trend: RaidTrend;
  comparison: SessionComparison | null;
}

let lastAnalytics: { activeSession: JournalSession | null; history: readonly JournalSession[]; analytics: JournalAnalytics } | null = null;

/**
 * The journal view's figures. The store replaces its arrays on every change, so the last result
 * stays valid for the same two references: returning to the view recomputes nothing.
 */
export function journalAnalytics(state: { activeSession: JournalSession | null; history: readonly JournalSession[] }): JournalAnalytics {
  if (lastAnalytics?.activeSession === state.activeSession && lastAnalytics.history === state.history) return lastAnalytics.analytics;
  const sessions = sessionsNewestFirst(state);
  const analytics = { sessions, trend: raidTrend(sessions), comparison: sessionComparison(sessions) };
  lastAnalytics = { activeSession: state.activeSession, history: state.history, analytics };
  return analytics;
}
