// Inventory accounting as plain data operations: container snapshots, the stash synchronisation
// session, the raid loadout and its result, the stash change between two synchronisations and the
// owned counts.

import { finiteOrNull, isRecord, textOrNull } from '../shell/looseValues';

export const CONTAINERS = ['stash', 'backpack', 'secure', 'rig', 'pockets', 'equipment'] as const;
export type ContainerName = (typeof CONTAINERS)[number];
/** Containers carried into a raid, in loadout order. */
export const LOADOUT_CONTAINERS = ['secure', 'backpack', 'rig', 'pockets', 'equipment'] as const;

export interface StashObservation {
  /** Unique within a synchronisation. */
  key: string;
  itemId: string;
  name: string;
  count: number;
  /** Null when unknown. */
  foundInRaid: boolean | null;
  container: string;
  /** 0..100. */
  confidence: number;
  observedAt: string;
  pageKey?: string;
  column?: number;
  row?: number;
  visualKey?: string;
}

export interface ContainerSnapshot {
  id: string;
  capturedAt: string;
  container: string;
  source: string;
  items: StashObservation[];
}

export interface StashSyncSession {
  id: string;
  startedAt: string;
  observations: Record<string, StashObservation>;
  /** Frames examined. */
  frames: number;
  /** Frames that brought nothing new. */
  duplicates: number;
}

export interface Reconciliation {
  required: boolean;
  reasons: string[];
  updatedAt: string;
}

export interface StashDelta {
  itemId: string;
  before: number;
  after: number;
  delta: number;
}

export type RaidResult = 'survived' | 'killed' | 'run-through';

export interface AccountingData {
  snapshots: Partial<Record<string, ContainerSnapshot>>;
  raidLoadout: StashObservation[];
  reconciliation: Reconciliation;
  lastDelta: StashDelta[];
}

export const MAX_RECONCILIATION_REASONS = 20;
export const MAX_SNAPSHOT_RECORD_ITEMS = 500;

export function emptyAccounting(now = new Date(0).toISOString()): AccountingData {
  return { snapshots: {}, raidLoadout: [], reconciliation: { required: false, reasons: [], updatedAt: now }, lastDelta: [] };
}

const wholeCount = (count: number) => (Number.isFinite(count) ? Math.max(0, Math.trunc(count)) : 0);

/** Whole, non-negative counts summed per item id. */
export function countByItem(items: readonly Pick<StashObservation, 'itemId' | 'count'>[]): Map<string, number> {
  const counts = new Map<string, number>();
  for (const item of items) counts.set(item.itemId, (counts.get(item.itemId) ?? 0) + wholeCount(item.count));
  return counts;
}

/** Owned counts over every snapshot. */
export function ownedCounts(snapshots: AccountingData['snapshots']): Record<string, number> {
  const items = Object.values(snapshots).flatMap((snapshot) => snapshot?.items ?? []);
  return Object.fromEntries(countByItem(items));
}

/** Items whose total changed from `before` to `after`. */
export function stashDelta(before: readonly StashObservation[], after: readonly StashObservation[]): StashDelta[] {
  const old = countByItem(before);
  const now = countByItem(after);
  const ids = new Set([...old.keys(), ...now.keys()]);
  const delta: StashDelta[] = [];
  for (const itemId of ids) {
    const was = old.get(itemId) ?? 0;
    const is = now.get(itemId) ?? 0;
    if (was !== is) delta.push({ itemId, before: was, after: is, delta: is - was });
  }
  return delta;
}

export function requireReconciliation(reconciliation: Reconciliation, reason: string, now: string): Reconciliation {
  const reasons = reconciliation.reasons.includes(reason) ? reconciliation.reasons : [...reconciliation.reasons, reason];
  return { required: true, reasons: reasons.slice(-MAX_RECONCILIATION_REASONS), updatedAt: now };
}

/** The loadout: items of the carried containers, in loadout order. */
export function raidLoadout(snapshots: AccountingData['snapshots']): StashObservation[] {
  return LOADOUT_CONTAINERS.flatMap((name) => snapshots[name]?.items ?? []);
}

/** The accounting after a raid ended with `result`, at time `nowMs`. */
export function applyRaidResult(data: AccountingData, result: RaidResult, nowMs: number): AccountingData {
  const now = new Date(nowMs).toISOString();
  const kept =
    result === 'killed'
      ? data.raidLoadout.filter((item) => item.container === 'secure').map((item) => ({ ...item, foundInRaid: false }))
      : data.raidLoadout;
  const carried = new Set<string>(LOADOUT_CONTAINERS);
  const snapshots: AccountingData['snapshots'] = Object.fromEntries(Object.entries(data.snapshots).filter(([name]) => !carried.has(name)));
  if (kept.length) {
    snapshots.secure = { id: `secure-raid-${nowMs}`, capturedAt: now, container: 'secure', source: 'raid-reconciliation', items: kept };
  }
  return { ...data, snapshots, raidLoadout: [], reconciliation: requireReconciliation(data.reconciliation, `raid:${result}`, now) };
}

/** The record `inventory_save_snapshot` stores for a stash snapshot. */
export function stashSnapshotRecord(snapshot: ContainerSnapshot): Record<string, unknown> {
  return {
    id: snapshot.id,
    capturedAt: snapshot.capturedAt,
    containerType: 'stash',
    capacity: Math.min(MAX_SNAPSHOT_RECORD_ITEMS, Math.max(1, snapshot.items.length)),
    items: snapshot.items.slice(0, MAX_SNAPSHOT_RECORD_ITEMS),
    source: snapshot.source,
  };
}

function readObservation(value: unknown): StashObservation | null {
  if (!isRecord(value)) return null;
  const key = textOrNull(value.key);
  const itemId = textOrNull(value.itemId);
  if (key === null || itemId === null) return null;
  const observation: StashObservation = {
    key,
    itemId,
    name: typeof value.name === 'string' ? value.name : itemId,
    count: finiteOrNull(value.count) ?? 1,
    foundInRaid: typeof value.foundInRaid === 'boolean' ? value.foundInRaid : null,
    container: typeof value.container === 'string' ? value.container : 'stash',
    confidence: finiteOrNull(value.confidence) ?? 0,
    observedAt: typeof value.observedAt === 'string' ? value.observedAt : '',
  };
  if (typeof value.pageKey === 'string') observation.pageKey = value.pageKey;
  if (typeof value.visualKey === 'string') observation.visualKey = value.visualKey;
  if (finiteOrNull(value.column) !== null) observation.column = value.column as number;
  if (finiteOrNull(value.row) !== null) observation.row = value.row as number;
  return observation;
}

const readObservations = (value: unknown): StashObservation[] =>
  Array.isArray(value) ? value.map(readObservation).filter((item): item is StashObservation => item !== null) : [];

/** A stored state read loosely: unusable members take their defaults. */
export function readAccountingData(stored: unknown): AccountingData {
  const state = isRecord(stored) ? stored : {};
  const data = emptyAccounting();
  if (isRecord(state.snapshots)) {
    for (const [name, value] of Object.entries(state.snapshots)) {
      if (!isRecord(value) || typeof value.id !== 'string') continue;
      data.snapshots[name] = {
        id: value.id,
        capturedAt: typeof value.capturedAt === 'string' ? value.capturedAt : '',
        container: typeof value.container === 'string' ? value.container : name,
        source: typeof value.source === 'string' ? value.source : '',
        items: readObservations(value.items),
      };
    }
  }
  data.raidLoadout = readObservations(state.raidLoadout);
  if (isRecord(state.reconciliation)) {
    const { required, reasons, updatedAt } = state.reconciliation;
    data.reconciliation = {
      required: required === true,
      reasons: Array.isArray(reasons) ? reasons.filter((reason): reason is string => typeof reason === 'string').slice(-MAX_RECONCILIATION_REASONS) : [],
      updatedAt: typeof updatedAt === 'string' ? updatedAt : data.reconciliation.updatedAt,
    };
  }
  if (Array.isArray(state.lastDelta)) {
    data.lastDelta = state.lastDelta.flatMap((entry) => {
      if (!isRecord(entry) || typeof entry.itemId !== 'string') return [];
      const before = finiteOrNull(entry.before) ?? 0;
      const after = finiteOrNull(entry.after) ?? 0;
      return [{ itemId: entry.itemId, before, after, delta: after - before }];
    });
  }
  return data;
}
