// The journal synchronised by entity: one per raid, one per session (without its raids), one per
// encounter, and a small snapshot of the rest of the store. A journal of thousands of raids would
// not fit one value, and a one-raid change must not resend all of it. Which session runs is each
// device's own: a session running elsewhere is a session of the history here.

import { contentHash } from './hash';
import { boundedEntityId, parseObject, type EntityCodec } from './entityCodec';
import { recordTime } from './merge';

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

function splitJournal(text: string | null): Map<string, string> | null {
  // No journal has nothing to send; what comes in starts an empty one (see applyChanges).
  if (text === null) return new Map();
  const envelope = parseObject(text);
  if (!envelope) return null;
  const state: Json = isObject(envelope.state) ? envelope.state : {};
  const entities = new Map<string, string>();
  const { history, activeSession, encounters, ...rest } = state;
  const sessions = [...(isObject(activeSession) ? [activeSession] : []), ...(Array.isArray(history) ? history : [])];
  for (const session of sessions) {
    if (!isObject(session)) continue;
    const sessionId = idOf(session);
    if (sessionId === null) continue;
    const { raids, ...fields } = session;
    entities.set(sessionEntity(sessionId), JSON.stringify(fields));
    for (const raid of Array.isArray(raids) ? raids : []) {
      const raidId = isObject(raid) ? idOf(raid) : null;
      if (raidId !== null) entities.set(raidEntity(sessionId, raidId), JSON.stringify({ sessionId, raid }));
    }
  }
  for (const encounter of Array.isArray(encounters) ? encounters : []) {
    const encounterId = isObject(encounter) ? idOf(encounter) : null;
    if (encounterId !== null) entities.set(encounterEntity(encounterId), JSON.stringify(encounter));
  }
  entities.set(SNAPSHOT, JSON.stringify({ version: envelope.version ?? 1, state: rest }));
  return entities;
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
