// Merges of a local and a remote store text when both changed since the last synchronisation.
// Nothing is dropped that either side holds, except entries without an id.

type Json = Record<string, unknown>;

const TIME_MEMBERS = ['updatedAt', 'updated_at', 'observedAt', 'startedAt', 'endedAt', 'capturedAt'] as const;

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** A record's time in milliseconds: its first member of TIME_MEMBERS that parses as a date; 0 without. */
export function recordTime(record: unknown): number {
  if (!isObject(record)) return 0;
  for (const member of TIME_MEMBERS) {
    const value = record[member];
    if (typeof value !== 'string' && typeof value !== 'number') continue;
    const time = new Date(value).getTime();
    if (Number.isFinite(time)) return time;
  }
  return 0;
}

/** Remote entries first, in order; a local entry replaces one of the same id when at least as new. */
export function mergeById(remote: unknown, local: unknown): unknown[] {
  const merged = new Map<string, unknown>();
  const take = (entries: unknown, overlay: boolean) => {
    if (!Array.isArray(entries)) return;
    for (const entry of entries) {
      if (!isObject(entry) || entry.id === undefined || entry.id === null) continue;
      const id = String(entry.id as string | number);
      const existing = merged.get(id);
      if (!overlay || existing === undefined || recordTime(entry) >= recordTime(existing)) merged.set(id, entry);
    }
  };
  take(remote, false);
  take(local, true);
  return [...merged.values()];
}

/** The same for object members keyed by name; an absent or falsy member is always replaced. */
export function mergeByKey(remote: unknown, local: unknown): Json {
  const merged: Json = isObject(remote) ? { ...remote } : {};
  if (!isObject(local)) return merged;
  for (const [key, entry] of Object.entries(local)) {
    const existing = merged[key];
    if (!existing || recordTime(entry) >= recordTime(existing)) merged[key] = entry;
  }
  return merged;
}

function union(remote: unknown, local: unknown): unknown[] {
  const out: unknown[] = [];
  const seen = new Set<string>();
  for (const list of [remote, local]) {
    if (!Array.isArray(list)) continue;
    for (const entry of list) {
      const key = JSON.stringify(entry);
      if (seen.has(key)) continue;
      seen.add(key);
      out.push(entry);
    }
  }
  return out;
}

type StateMerge = (merged: Json, local: Json, remote: Json) => void;

const STATE_MERGES: Record<string, StateMerge> = {
  'nox-journal-v1': (merged, local, remote) => {
    merged.history = mergeById(remote.history, local.history);
    merged.encounters = mergeById(remote.encounters, local.encounters);
    merged.activeSession = local.activeSession ?? remote.activeSession ?? null;
  },
  'nox-loot-v1': (merged, local, remote) => {
    merged.items = mergeById(remote.items, local.items);
  },
  'nox-knowledge-v1': (merged, local, remote) => {
    merged.records = mergeByKey(remote.records, local.records);
    const remotePlanning = isObject(remote.planning) ? remote.planning : {};
    const localPlanning = isObject(local.planning) ? local.planning : {};
    merged.planning = {
      ...remotePlanning,
      ...localPlanning,
      favorites: union(remotePlanning.favorites, localPlanning.favorites),
      plannedCrafts: union(remotePlanning.plannedCrafts, localPlanning.plannedCrafts),
      activeCrafts: mergeById(remotePlanning.activeCrafts, localPlanning.activeCrafts),
    };
  },
  'nox-routes-v1': (merged, local, remote) => {
    merged.waypoints = mergeById(remote.waypoints, local.waypoints);
  },
  'nox-inventory-accounting-v1': (merged, local, remote) => {
    merged.snapshots = mergeByKey(remote.snapshots, local.snapshots);
    const localFirst = recordTime(local.reconciliation) >= recordTime(remote.reconciliation);
    const side = localFirst ? local : remote;
    merged.reconciliation = side.reconciliation;
    merged.lastDelta = side.lastDelta;
  },
};

function parseEnvelope(text: string): Json | null {
  try {
    const value: unknown = JSON.parse(text);
    return isObject(value) ? value : null;
  } catch {
    return null;
  }
}

/** The remote envelope overlaid with the local one, with a merged state; the local text when either does not parse. */
export function mergeStoreTexts(key: string, localText: string, remoteText: string): string {
  const local = parseEnvelope(localText);
  const remote = parseEnvelope(remoteText);
  if (!local || !remote) return localText;
  const localState = isObject(local.state) ? local.state : {};
  const remoteState = isObject(remote.state) ? remote.state : {};
  const state: Json = { ...remoteState, ...localState };
  STATE_MERGES[key]?.(state, localState, remoteState);
  return JSON.stringify({ ...remote, ...local, state });
}
