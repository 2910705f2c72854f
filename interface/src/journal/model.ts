// The journal's object model and the raid summary every journal screen shares.

export type ProfileQuality = 'unknown' | 'manual' | 'ocr' | 'provider' | 'estimated' | 'legacy-estimated';
export type RaidResult = 'survived' | 'killed' | 'run-through';
export type DataQuality = 'confirmed' | 'ocr' | 'event-only' | 'manual';

export interface ProfileSnapshot {
  capturedAt: string;
  kd: number;
  pmcKills: number;
  deaths: number;
  survivalRate: number;
  level: number;
  prestige: number;
}

export interface JournalRaid {
  id: string;
  map: string;
  startedAt: string;
  durationSec: number;
  result: RaidResult;
  pmcKills: number;
  aiKills: number;
  experience: number;
  lootValue: number;
  dataQuality: DataQuality;
  killer?: string;
  /** When the player last edited the raid: of two devices' edits, the later stands. */
  updatedAt?: string;
}

export interface JournalSession {
  id: string;
  startedAt: string;
  endedAt?: string;
  profileStart: ProfileSnapshot;
  profileStartQuality?: ProfileQuality;
  profileEnd?: ProfileSnapshot;
  profileEndQuality?: ProfileQuality;
  raids: JournalRaid[];
}

export interface Encounter {
  id: string;
  nickname: string;
  outcome: 'eliminated' | 'killed-by';
  observedAt: string;
  level?: number;
  prestige?: number;
  faction?: 'USEC' | 'BEAR' | 'UNKNOWN';
  weapon?: string;
  confidence: number;
  source: 'dogtag' | 'death-screen' | 'manual';
}

export interface JournalState {
  activeSession: JournalSession | null;
  history: JournalSession[];
  encounters: Encounter[];
}

export const JOURNAL_KEY = 'nox-journal-v1';
/** The most finished sessions data import accepts. */
export const HISTORY_LIMIT = 500;
export const ENCOUNTER_LIMIT = 500;
/** The most raids of one session data import accepts. */
export const SESSION_RAID_LIMIT = 1000;
/** The largest stored journal (its whole store envelope) the core accepts, in bytes of UTF-8. */
export const JOURNAL_BYTES_LIMIT = 32_000_000;
/** The longest raid data import accepts, in seconds. */
export const MAX_RAID_DURATION_SEC = 172_800;
/** The largest count or amount data import accepts for a raid. */
export const MAX_RAID_NUMBER = 100_000_000;

export const EMPTY_JOURNAL: JournalState = { activeSession: null, history: [], encounters: [] };

export function isoNow(now: number = Date.now()): string {
  return new Date(now).toISOString();
}

export function zeroProfile(now: number = Date.now()): ProfileSnapshot {
  return { capturedAt: isoNow(now), kd: 0, pmcKills: 0, deaths: 0, survivalRate: 0, level: 0, prestige: 0 };
}

/** An absent quality comes from a release that did not record it. */
export function startQualityOf(session: JournalSession): ProfileQuality {
  return session.profileStartQuality ?? 'legacy-estimated';
}

export interface RaidSummary {
  raids: number;
  survived: number;
  deaths: number;
  pmcKills: number;
  aiKills: number;
  pmcKd: number;
  combatKd: number;
  survivalRate: number;
  raidTimeSec: number;
  experience: number;
  lootValue: number;
}

export function summarizeRaids(raids: readonly JournalRaid[]): RaidSummary {
  let survived = 0;
  let deaths = 0;
  let pmcKills = 0;
  let aiKills = 0;
  let raidTimeSec = 0;
  let experience = 0;
  let lootValue = 0;
  for (const raid of raids) {
    if (raid.result === 'survived') survived += 1;
    else if (raid.result === 'killed') deaths += 1;
    pmcKills += raid.pmcKills;
    aiKills += raid.aiKills;
    raidTimeSec += raid.durationSec;
    experience += raid.experience;
    lootValue += raid.lootValue;
  }
  const kills = pmcKills + aiKills;
  return {
    raids: raids.length,
    survived,
    deaths,
    pmcKills,
    aiKills,
    pmcKd: deaths === 0 ? pmcKills : pmcKills / deaths,
    combatKd: deaths === 0 ? kills : kills / deaths,
    survivalRate: raids.length === 0 ? 0 : (survived / raids.length) * 100,
    raidTimeSec,
    experience,
    lootValue,
  };
}

/** Seconds from the start to the end, or to now while the session runs; never negative. */
export function sessionSpanSec(session: JournalSession, now: number = Date.now()): number {
  const end = session.endedAt ? Date.parse(session.endedAt) : now;
  return Math.max(0, (end - Date.parse(session.startedAt)) / 1000);
}

export function sessionElapsedSec(session: JournalSession, now: number = Date.now()): number {
  return Math.floor(sessionSpanSec(session, now));
}

/** "hh:mm:ss", every part at least two digits, hours not wrapped at 24. */
export function formatDuration(seconds: number): string {
  const total = Math.max(0, Math.floor(Number.isFinite(seconds) ? seconds : 0));
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(Math.floor(total / 3600))}:${two(Math.floor((total % 3600) / 60))}:${two(total % 60)}`;
}
