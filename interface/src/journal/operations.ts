// The journal's operations as pure state transitions; the store applies them. An operation that
// finds nothing to do returns the state it was given.

import {
  ENCOUNTER_LIMIT, HISTORY_LIMIT, isoNow, JOURNAL_BYTES_LIMIT, SESSION_RAID_LIMIT, startQualityOf, zeroProfile,
  type Encounter, type JournalRaid, type JournalSession, type JournalState, type ProfileSnapshot,
} from './model';

export function startSession(state: JournalState, now: number, id: string): JournalState {
  if (state.activeSession) return state;
  const session: JournalSession = {
    id,
    startedAt: isoNow(now),
    profileStart: zeroProfile(now),
    profileStartQuality: 'unknown',
    raids: [],
  };
  return { ...state, activeSession: session };
}

const round2 = (value: number) => Math.round(value * 100) / 100;

/** The profile after the session, from the start profile and the session's raids; none without a known start. */
export function estimateProfileEnd(session: JournalSession, now: number): ProfileSnapshot | undefined {
  if (startQualityOf(session) === 'unknown') return undefined;
  const start = session.profileStart;
  const sessionDeaths = session.raids.filter((raid) => raid.result === 'killed').length;
  const sessionKills = session.raids.reduce((sum, raid) => sum + raid.pmcKills + raid.aiKills, 0);
  const sessionPmcKills = session.raids.reduce((sum, raid) => sum + raid.pmcKills, 0);
  const kills = start.kd * start.deaths + sessionKills;
  const deaths = start.deaths + sessionDeaths;
  return {
    capturedAt: isoNow(now),
    kd: round2(deaths === 0 ? kills : kills / deaths),
    pmcKills: start.pmcKills + sessionPmcKills,
    deaths,
    survivalRate: start.survivalRate,
    level: start.level,
    prestige: start.prestige,
  };
}

/** The session at its end; its estimated end profile, when one can be made, is made again. */
function withEstimatedEnd(session: JournalSession, endedAt: string, now: number): JournalSession {
  const ended: JournalSession = { ...session, endedAt };
  delete ended.profileEnd;
  delete ended.profileEndQuality;
  const profileEnd = estimateProfileEnd(session, now);
  return profileEnd ? { ...ended, profileEnd, profileEndQuality: 'estimated' } : ended;
}

/** Every session is kept: `oldestOverLimit` says what the history can no longer hold. */
export function endSession(state: JournalState, now: number): JournalState {
  const active = state.activeSession;
  if (!active) return state;
  return { ...state, activeSession: null, history: [withEstimatedEnd(active, isoNow(now), now), ...state.history] };
}

const utf8 = new TextEncoder();
const bytesOf = (value: unknown) => utf8.encode(JSON.stringify(value)).length;

/** Bytes of the journal as the store writes it (its envelope). */
export function storedJournalBytes(state: JournalState): number {
  return bytesOf({ state: { activeSession: state.activeSession, history: state.history, encounters: state.encounters }, version: 1 });
}

/**
 * How many of the oldest finished sessions must go for the journal to stay importable (at most
 * HISTORY_LIMIT sessions) and storable (at most JOURNAL_BYTES_LIMIT bytes).
 */
export function oldestOverLimit(state: JournalState, byteLimit = JOURNAL_BYTES_LIMIT): number {
  let count = Math.max(0, state.history.length - HISTORY_LIMIT);
  let bytes = storedJournalBytes(state);
  for (let index = state.history.length - 1; index >= state.history.length - count; index -= 1) {
    bytes -= bytesOf(state.history[index]) + 1; // and its separating comma
  }
  while (bytes > byteLimit && count < state.history.length) {
    bytes -= bytesOf(state.history[state.history.length - 1 - count]) + 1;
    count += 1;
  }
  return count;
}

export function dropOldestSessions(state: JournalState, count: number): JournalState {
  return count <= 0 ? state : { ...state, history: state.history.slice(0, Math.max(0, state.history.length - count)) };
}

const earlier = (a: string, b: string) => (b < a ? b : a);

export function addEncounter(state: JournalState, encounter: Encounter): JournalState {
  return { ...state, encounters: [encounter, ...state.encounters].slice(0, ENCOUNTER_LIMIT) };
}

/** Letter case does not matter, accents do. */
export function removeDossier(state: JournalState, nickname: string): JournalState {
  const same = (other: string) => other.localeCompare(nickname, undefined, { sensitivity: 'accent' }) === 0;
  const encounters = state.encounters.filter((encounter) => !same(encounter.nickname));
  return encounters.length === state.encounters.length ? state : { ...state, encounters };
}

/** Applies a change to the session with that id, active or finished; unchanged when it is missing. */
function withSession(
  state: JournalState,
  sessionId: string,
  change: (session: JournalSession) => JournalSession,
): JournalState {
  if (state.activeSession?.id === sessionId) {
    const next = change(state.activeSession);
    return next === state.activeSession ? state : { ...state, activeSession: next };
  }
  const index = state.history.findIndex((session) => session.id === sessionId);
  const current = state.history[index];
  if (!current) return state;
  const next = change(current);
  return next === current ? state : { ...state, history: state.history.with(index, next) };
}

/** False when the session holds as many raids as import accepts. */
export function hasRoomForRaid(state: JournalState, sessionId: string): boolean {
  const session = state.activeSession?.id === sessionId ? state.activeSession : state.history.find((s) => s.id === sessionId);
  return (session?.raids.length ?? 0) < SESSION_RAID_LIMIT;
}

/**
 * Appends a raid to the given session, moving its start back to the raid's start if earlier; a
 * finished session's estimated end profile then counts the raid. A full session stays as it is.
 */
export function addRaidToSession(state: JournalState, sessionId: string, raid: JournalRaid, now: number): JournalState {
  return withSession(state, sessionId, (session) => {
    if (session.raids.length >= SESSION_RAID_LIMIT) return session;
    const next = { ...session, startedAt: earlier(session.startedAt, raid.startedAt), raids: [...session.raids, raid] };
    // A measured end profile already holds the raid; only an estimate is made again.
    const estimatedEnd = next.profileEndQuality === undefined || next.profileEndQuality === 'estimated';
    return next.endedAt !== undefined && estimatedEnd ? withEstimatedEnd(next, next.endedAt, now) : next;
  });
}

/** Without an active session the raid is dropped: every caller starts one first. */
export function addRaid(state: JournalState, raid: JournalRaid, now: number): JournalState {
  return state.activeSession ? addRaidToSession(state, state.activeSession.id, raid, now) : state;
}

export function updateRaid(state: JournalState, sessionId: string, raid: JournalRaid): JournalState {
  return withSession(state, sessionId, (session) => {
    const index = session.raids.findIndex((candidate) => candidate.id === raid.id);
    return index < 0 ? session : { ...session, raids: session.raids.with(index, raid) };
  });
}

export function removeRaid(state: JournalState, sessionId: string, raidId: string): JournalState {
  return withSession(state, sessionId, (session) => {
    const raids = session.raids.filter((raid) => raid.id !== raidId);
    return raids.length === session.raids.length ? session : { ...session, raids };
  });
}

const byStart = (a: { startedAt: string }, b: { startedAt: string }) =>
  a.startedAt < b.startedAt ? -1 : a.startedAt > b.startedAt ? 1 : 0;

/** Raids by id; for a duplicated id the second session's raid wins. */
function unionOfRaids(first: JournalSession, second: JournalSession): Map<string, JournalRaid> {
  const raids = new Map<string, JournalRaid>();
  for (const raid of [...first.raids, ...second.raids]) raids.set(raid.id, raid);
  return raids;
}

/** False when merging the two finished sessions would make one with more raids than import accepts. */
export function mergeFits(state: JournalState, targetId: string, sourceId: string): boolean {
  const target = state.history.find((session) => session.id === targetId);
  const source = state.history.find((session) => session.id === sourceId);
  return !target || !source || unionOfRaids(target, source).size <= SESSION_RAID_LIMIT;
}

/** One session from two finished ones: the target keeps its id and its place in the history. Refused
 * (the state unchanged) when the merged session would hold more raids than import accepts. */
export function mergeSessions(state: JournalState, targetId: string, sourceId: string): JournalState {
  if (targetId === sourceId) return state;
  const target = state.history.find((session) => session.id === targetId);
  const source = state.history.find((session) => session.id === sourceId);
  if (!target || !source) return state;
  const [first, second] = byStart(source, target) < 0 ? [source, target] : [target, source];
  const endOf = (session: JournalSession) => session.endedAt ?? session.startedAt;
  const last = endOf(first) > endOf(second) ? first : second;
  const raids = unionOfRaids(first, second);
  if (raids.size > SESSION_RAID_LIMIT) return state;
  // Optional members stay absent rather than present and undefined, as in a stored session.
  const merged: JournalSession = {
    id: targetId,
    startedAt: first.startedAt,
    profileStart: first.profileStart,
    ...(first.profileStartQuality !== undefined ? { profileStartQuality: first.profileStartQuality } : {}),
    ...(last.endedAt !== undefined ? { endedAt: last.endedAt } : {}),
    ...(last.profileEnd !== undefined ? { profileEnd: last.profileEnd } : {}),
    ...(last.profileEndQuality !== undefined ? { profileEndQuality: last.profileEndQuality } : {}),
    raids: [...raids.values()].sort(byStart),
  };
  return {
    ...state,
    history: state.history.filter((session) => session.id !== sourceId).map((session) => (session.id === targetId ? merged : session)),
  };
}

/** A raid recognised twice becomes one: figures take the larger value, never the sum. */
export function mergeRaidFragments(state: JournalState, sessionId: string, primaryId: string, fragmentId: string): JournalState {
  if (primaryId === fragmentId) return state;
  return withSession(state, sessionId, (session) => {
    const primary = session.raids.find((raid) => raid.id === primaryId);
    const fragment = session.raids.find((raid) => raid.id === fragmentId);
    if (!primary || !fragment) return session;
    const merged: JournalRaid = {
      ...primary,
      startedAt: earlier(primary.startedAt, fragment.startedAt),
      durationSec: Math.max(primary.durationSec, fragment.durationSec),
      pmcKills: Math.max(primary.pmcKills, fragment.pmcKills),
      aiKills: Math.max(primary.aiKills, fragment.aiKills),
      experience: Math.max(primary.experience, fragment.experience),
      lootValue: Math.max(primary.lootValue, fragment.lootValue),
      dataQuality: 'manual',
    };
    const killer = primary.killer ?? fragment.killer;
    if (killer !== undefined) merged.killer = killer;
    return {
      ...session,
      raids: session.raids.filter((raid) => raid.id !== fragmentId).map((raid) => (raid.id === primaryId ? merged : raid)),
    };
  });
}

export function clearDemo(state: JournalState): JournalState {
  return { ...state, activeSession: null, history: [], encounters: [] };
}
