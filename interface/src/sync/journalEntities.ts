// The journal synchronised by entity: one per raid, one per session (without its raids), one per
// encounter, and a small snapshot of the rest of the store. A journal of thousands of raids would
// not fit one value, and a one-raid change must not resend all of it. Which session runs is each
// device's own: a session running elsewhere is a session of the history here.

import { contentHash } from './hash';
import { boundedEntityId, parseObject, type EntityCodec, type KeptSplit } from './entityCodec';
import { recordTime } from './merge';
import { changedUnit, UNIT_MARKER, unitRanges, type UnitRange } from './textUnits';

type Json = Record<string, unknown>;

export const JOURNAL_DOMAIN = 'nox-journal-v1';
const SNAPSHOT = 'snapshot';
const EMPTY_JOURNAL = JSON.stringify({ state: { activeSession: null, history: [], encounters: [] }, version: 1 });

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function idOf(record: Json): string | null {
  return typeof record.id === 'string' || typeof record.id === 'number' ? String(record.id) : null;
}

const sessionEntity = (id: string) => boundedEntityId('session', [id], contentHash);
const raidEntity = (sessionId: string, raidId: string) => boundedEntityId('raid', [sessionId, raidId], contentHash);
const encounterEntity = (id: string) => boundedEntityId('encounter', [id], contentHash);

/**
 * The entities of one session (its own fields, each of its raids) and, when asked, the session's
 * text as JSON.stringify writes it: each raid is written once for both.
 */
function readSession(session: unknown, withText: boolean): { entries: [string, string][]; text: string | null } {
  if (!isObject(session)) return { entries: [], text: withText ? (JSON.stringify(session) ?? null) : null };
  const sessionId = idOf(session);
  const { raids: raidList, ...fields } = session;
  const raids = Array.isArray(raidList) ? (raidList as unknown[]) : [];
  const raidTexts = raids.map((raid) => JSON.stringify(raid) ?? 'null');
  let text: string | null = null;
  if (withText) {
    const member = ([key, value]: [string, unknown]) =>
      `${JSON.stringify(key)}:${key === 'raids' && Array.isArray(value) ? `[${raidTexts.join(',')}]` : JSON.stringify(value)}`;
    text = `{${Object.entries(session).map(member).join(',')}}`;
  }
  if (sessionId === null) return { entries: [], text };
  const entries: [string, string][] = [[sessionEntity(sessionId), JSON.stringify(fields)]];
  const owner = JSON.stringify(sessionId);
  raids.forEach((raid, index) => {
    const raidId = isObject(raid) ? idOf(raid) : null;
    // As JSON.stringify({ sessionId, raid }) writes it.
    if (raidId !== null) entries.push([raidEntity(sessionId, raidId), `{"sessionId":${owner},"raid":${raidTexts[index] as string}}`]);
  });
  return { entries, text };
}

const sessionEntries = (session: unknown) => readSession(session, false).entries;

function encounterEntries(encounter: unknown): [string, string][] {
  const encounterId = isObject(encounter) ? idOf(encounter) : null;
  return encounterId === null ? [] : [[encounterEntity(encounterId), JSON.stringify(encounter)]];
}

/** A journal read into entities, kept with the places of its sessions and encounters in its text. */
interface JournalReading {
  text: string;
  /** In entity order: the running session, the history, the encounters. */
  units: { entries: [string, string][]; kind: 'active' | 'session' | 'encounter' }[];
  snapshot: string;
  /** Each unit's range in the text, in text order, with the unit's index; null when not known. */
  layout: { range: UnitRange; unit: number }[] | null;
}

function entitiesOf(reading: JournalReading): Map<string, string> {
  const entities = new Map<string, string>();
  for (const unit of reading.units) for (const [id, value] of unit.entries) entities.set(id, value);
  entities.set(SNAPSHOT, reading.snapshot);
  return entities;
}

const UNIT_MEMBERS = { activeSession: 'active', history: 'session', encounters: 'encounter' } as const;

function readJournal(text: string, withLayout: boolean): JournalReading | null {
  const envelope = parseObject(text);
  if (!envelope) return null;
  const state: Json = isObject(envelope.state) ? envelope.state : {};
  const { history, activeSession, encounters, ...rest } = state;
  const values = {
    active: isObject(activeSession) ? [activeSession] : [],
    session: Array.isArray(history) ? (history as unknown[]) : [],
    encounter: Array.isArray(encounters) ? (encounters as unknown[]) : [],
  };
  const units: JournalReading['units'] = [];
  const unitTexts: (string | null)[] = [];
  const indexes = { active: [] as number[], session: [] as number[], encounter: [] as number[] };
  for (const kind of ['active', 'session', 'encounter'] as const) {
    for (const value of values[kind]) {
      indexes[kind].push(units.length);
      const read = kind === 'encounter' ? { entries: encounterEntries(value), text: withLayout ? (JSON.stringify(value) ?? null) : null } : readSession(value, withLayout);
      units.push({ kind, entries: read.entries });
      unitTexts.push(read.text);
    }
  }
  // The text with a marker for every session and encounter, members in the state's order.
  const skeletonState: Json = { ...state };
  const order: number[] = [];
  for (const [member, kind] of Object.entries(UNIT_MEMBERS)) {
    if (kind === 'active' ? values.active.length > 0 : Array.isArray(state[member])) {
      skeletonState[member] = kind === 'active' ? UNIT_MARKER : values[kind].map(() => UNIT_MARKER);
    }
  }
  for (const member of Object.keys(skeletonState)) {
    const kind = (UNIT_MEMBERS as Record<string, keyof typeof values | undefined>)[member];
    if (kind) order.push(...indexes[kind]);
  }
  const ranges = withLayout && isObject(envelope.state)
    ? unitRanges(text, { ...envelope, state: skeletonState }, order.map((unit) => unitTexts[unit] ?? null))
    : null;
  return {
    text,
    units,
    snapshot: JSON.stringify({ version: envelope.version ?? 1, state: rest }),
    layout: ranges && ranges.map((range, position) => ({ range, unit: order[position] as number })),
  };
}

/** The journal read again where it differs from the last reading: null when that is not one unit. */
function rereadJournal(last: JournalReading, text: string): { reading: JournalReading; unit: number } | null {
  if (!last.layout) return null;
  const changed = changedUnit(last.text, text, last.layout.map((place) => place.range));
  if (!changed) return null;
  let value: unknown;
  try {
    value = JSON.parse(text.slice(changed.range.start, changed.range.end));
  } catch {
    return null;
  }
  const unit = (last.layout[changed.index] as { unit: number }).unit;
  const { kind } = last.units[unit] as JournalReading['units'][number];
  const units = [...last.units];
  units[unit] = { kind, entries: kind === 'encounter' ? encounterEntries(value) : sessionEntries(value) };
  const shift = text.length - last.text.length;
  const layout = last.layout.map((place, position) => {
    if (position < changed.index) return place;
    if (position === changed.index) return { range: changed.range, unit };
    return { range: { start: place.range.start + shift, end: place.range.end + shift }, unit: place.unit };
  });
  return { reading: { text, units, snapshot: last.snapshot, layout }, unit };
}

function splitJournal(text: string | null): Map<string, string> | null {
  // No journal has nothing to send; what comes in starts an empty one (see applyChanges).
  if (text === null) return new Map();
  const reading = readJournal(text, false);
  return reading && entitiesOf(reading);
}

/**
 * A split that keeps its last reading: the next text is read again only in the session or
 * encounter where it differs, and its map changes only there. Anything else is read whole.
 */
function journalSplitter(): (text: string | null) => KeptSplit | null {
  let last: { reading: JournalReading; entities: Map<string, string>; entries: number } | null = null;
  const readWhole = (text: string): KeptSplit | null => {
    const reading = readJournal(text, true);
    const entities = reading && entitiesOf(reading);
    last = reading && entities && { reading, entities, entries: reading.units.reduce((sum, unit) => sum + unit.entries.length, 1) };
    return entities && { entities, changed: null };
  };
  return (text) => {
    if (text === null) {
      last = null;
      return { entities: new Map(), changed: null };
    }
    if (!last) return readWhole(text);
    if (last.reading.text === text) return { entities: last.entities, changed: new Set() };
    const reread = rereadJournal(last.reading, text);
    // Ids that stand in two places keep the later one's value: such a journal is read whole.
    if (!reread || last.entries !== last.entities.size) return readWhole(text);
    const before = (last.reading.units[reread.unit] as JournalReading['units'][number]).entries;
    const after = (reread.reading.units[reread.unit] as JournalReading['units'][number]).entries;
    const changed = new Set(before.map(([id]) => id));
    if (after.some(([id]) => !changed.has(id) && last?.entities.has(id))) return readWhole(text);
    for (const id of changed) last.entities.delete(id);
    for (const [id, value] of after) {
      last.entities.set(id, value);
      changed.add(id);
    }
    last = { reading: reread.reading, entities: last.entities, entries: last.entries + after.length - before.length };
    return { entities: last.entities, changed };
  };
}

const byStart = (left: Json, right: Json) => recordTime({ startedAt: left.startedAt }) - recordTime({ startedAt: right.startedAt });

/** The journal text from its entities: history newest first, each session's raids oldest first. */
export function assembleJournal(entities: ReadonlyMap<string, string>, activeId: string | null): string {
  const sessions = new Map<string, Json>();
  const raids = new Map<string, Json[]>();
  const encounters: Json[] = [];
  let snapshot: Json = {};
  for (const [id, text] of entities) {
    const value = parseObject(text);
    if (!value) continue;
    if (id === SNAPSHOT) snapshot = value;
    else if (id.startsWith('session:')) {
      const sessionId = idOf(value);
      if (sessionId !== null) sessions.set(sessionId, value);
    } else if (id.startsWith('raid:')) {
      if (typeof value.sessionId !== 'string' || !isObject(value.raid)) continue;
      raids.set(value.sessionId, [...(raids.get(value.sessionId) ?? []), value.raid]);
    } else if (id.startsWith('encounter:')) encounters.push(value);
  }
  let activeSession: Json | null = null;
  const history: Json[] = [];
  for (const [sessionId, fields] of sessions) {
    const session = { ...fields, raids: (raids.get(sessionId) ?? []).sort(byStart) };
    if (sessionId === activeId) activeSession = session;
    else history.push(session);
  }
  history.sort((left, right) => byStart(right, left));
  encounters.sort((left, right) => recordTime({ observedAt: right.observedAt }) - recordTime({ observedAt: left.observedAt }));
  const rest = isObject(snapshot.state) ? snapshot.state : {};
  return JSON.stringify({ state: { ...rest, activeSession, history, encounters }, version: snapshot.version ?? 1 });
}

export const journalCodec: EntityCodec = {
  domain: JOURNAL_DOMAIN,
  storeKey: JOURNAL_DOMAIN,
  appliesDeletions: true,
  split: splitJournal,
  splitter: journalSplitter,
  applyChanges(text, changes) {
    const entities = splitJournal(text ?? EMPTY_JOURNAL);
    if (!entities) return null;
    const active = parseObject(text)?.state;
    const activeSession = isObject(active) && isObject(active.activeSession) ? idOf(active.activeSession) : null;
    for (const [id, value] of changes) {
      if (value === null) entities.delete(id);
      else entities.set(id, value);
    }
    return assembleJournal(entities, activeSession);
  },
  time(value, updatedAtSeconds) {
    const record = parseObject(value);
    const time = recordTime(isObject(record?.raid) ? record.raid : record);
    return time || updatedAtSeconds * 1000;
  },
};
