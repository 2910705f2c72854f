// Game events as the journal sees them: names, ids and the de-duplicator.

import type { GameEvent as CoreGameEvent } from '../shell/bridge';

export interface GameEvent {
  id: string;
  name: string;
  receivedAt: string;
  map?: string;
  queueSeconds?: number;
  taskState?: string;
  taskId?: string;
}

const PASSING_LOG_EVENTS: ReadonlySet<string> = new Set(['match_start', 'match_end', 'raid_loaded', 'task_changed', 'flea_sold']);
const RENAMED: Readonly<Record<string, string>> = { raid_started: 'match_start', raid_ended: 'match_end' };
const DEDUP_WINDOW_MS = 5000;
const DEDUP_TTL_MS = 60_000;

/** 32-bit FNV-1a over UTF-16 code units. */
export function fnv1a32(text: string): number {
  let hash = 2166136261;
  for (let i = 0; i < text.length; i += 1) {
    hash ^= text.charCodeAt(i);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash >>> 0;
}

export function gameEventId(hashKey: string, receivedAtMs: number): string {
  return `standalone-${fnv1a32(`${hashKey}:${Math.floor(receivedAtMs / DEDUP_WINDOW_MS)}`).toString(16)}`;
}

function stamped(name: string, hashKey: string, now: number, fields: Omit<GameEvent, 'id' | 'name' | 'receivedAt'> = {}): GameEvent {
  return { id: gameEventId(hashKey, now), name, receivedAt: new Date(now).toISOString(), ...fields };
}

/** A core log event as a journal event, or null for kinds the journal ignores. */
export function fromLogEvent(payload: CoreGameEvent, now: number): GameEvent | null {
  if (typeof payload?.kind !== 'string') return null;
  const name = RENAMED[payload.kind] ?? payload.kind;
  if (!PASSING_LOG_EVENTS.has(name)) return null;
  const fields: Omit<GameEvent, 'id' | 'name' | 'receivedAt'> = {};
  if (typeof payload.map === 'string') fields.map = payload.map;
  if (typeof payload.queueSeconds === 'number') fields.queueSeconds = payload.queueSeconds;
  if (typeof payload.taskState === 'string') fields.taskState = payload.taskState;
  if (typeof payload.taskId === 'string') fields.taskId = payload.taskId;
  return stamped(name, `${name}:${fields.map ?? ''}:${fields.taskId ?? ''}`, now, fields);
}

export function gameExitEvent(now: number): GameEvent {
  return stamped('game_exit', 'game_exit', now);
}

/** An event injected by hand through the window event "nox:game-event". */
export function injectedEvent(name: string, now: number): GameEvent {
  return stamped(name, name, now);
}

/** Accepts one occurrence of each id; ids are remembered for a minute. */
export class EventDeduplicator {
  private readonly expiries = new Map<string, number>();

  accept(id: string, now: number): boolean {
    for (const [key, expiry] of this.expiries) if (expiry <= now) this.expiries.delete(key);
    if (this.expiries.has(id)) return false;
    this.expiries.set(id, now + DEDUP_TTL_MS);
    return true;
  }
}
