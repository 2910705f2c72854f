// The inventory accounting store: container snapshots from recognition, the running stash
// synchronisation, the raid loadout and the reconciliation state. Every snapshot change writes
// the owned counts into the preparation plan.

import { knowledgeHydrated, useKnowledgeProgress } from '../knowledge/knowledgeProgressStore';
import { nox, type JsonRecord } from '../shell/bridge';
import { createPersistedStore, storeHydrated } from '../storage/persistedStore';
import {
  applyRaidResult, emptyAccounting, ownedCounts, raidLoadout, readAccountingData, requireReconciliation, stashDelta,
  stashSnapshotRecord, type AccountingData, type ContainerSnapshot, type RaidResult, type StashObservation, type StashSyncSession,
} from './inventoryAccounting';

export const ACCOUNTING_KEY = 'nox-inventory-accounting-v1';
export const ACCOUNTING_VERSION = 1;

export interface AccountingState extends AccountingData {
  /** Not persisted. */
  sync: StashSyncSession | null;
  beginStashSync(): void;
  /** False without a session or when the key was already observed. */
  observeStashItem(observation: StashObservation): boolean;
  noteFrame(duplicate: boolean): void;
  /** The new stash snapshot, or null without a session or observations (the previous one stays). */
  finishStashSync(): Promise<ContainerSnapshot | null>;
  cancelStashSync(): void;
  replaceContainer(container: string, observations: readonly StashObservation[], source: string): void;
  captureRaidLoadout(): void;
  applyRaidResult(result: RaidResult): void;
  requireReconciliation(reason: string): void;
}

export interface AccountingEnvironment {
  now(): number;
  uuid(): string;
  saveSnapshot(record: JsonRecord): Promise<unknown> | undefined;
  writeOwnedCounts(counts: Record<string, number>): void;
}

const defaultEnvironment: AccountingEnvironment = {
  now: () => Date.now(),
  uuid: () => crypto.randomUUID(),
  saveSnapshot: (record) => nox()?.inventory?.saveSnapshot?.(record),
  writeOwnedCounts: (counts) => {
    // Counts written before the plan's stored state arrives would be overwritten by it.
    void knowledgeHydrated().then(() => {
      const { planning, setPlanning } = useKnowledgeProgress.getState();
      setPlanning({ ...planning, inventoryCounts: counts });
    });
  },
};

let environment = defaultEnvironment;

/** Tests replace the clock, identifiers, the core's snapshot command and the plan's counts. */
export function setAccountingEnvironment(overrides: Partial<AccountingEnvironment>): void {
  environment = { ...defaultEnvironment, ...overrides };
}

const pickAccounting = ({ snapshots, raidLoadout: loadout, reconciliation, lastDelta }: AccountingData): AccountingData => ({
  snapshots,
  raidLoadout: loadout,
  reconciliation,
  lastDelta,
});

const isoNow = () => new Date(environment.now()).toISOString();

export const useInventoryAccounting = createPersistedStore<AccountingState, AccountingData>(
  {
    name: ACCOUNTING_KEY,
    version: ACCOUNTING_VERSION,
    partialize: pickAccounting,
    merge: (stored, current) => ({ ...current, ...readAccountingData(stored) }),
  },
  (set, get) => {
    const setSnapshots = (snapshots: AccountingData['snapshots'], extra: Partial<AccountingState> = {}) => {
      set({ snapshots, ...extra });
      environment.writeOwnedCounts(ownedCounts(snapshots));
    };
    return {
      ...emptyAccounting(),
      sync: null,
      beginStashSync: () =>
        set({ sync: { id: environment.uuid(), startedAt: isoNow(), observations: {}, frames: 0, duplicates: 0 } }),
      observeStashItem: (observation) => {
        const { sync } = get();
        if (!sync || sync.observations[observation.key]) return false;
        set({ sync: { ...sync, observations: { ...sync.observations, [observation.key]: observation } } });
        return true;
      },
      noteFrame: (duplicate) => {
        const { sync } = get();
        if (!sync) return;
        set({ sync: { ...sync, frames: sync.frames + 1, duplicates: sync.duplicates + (duplicate ? 1 : 0) } });
      },
      finishStashSync: async () => {
        const { sync } = get();
        if (!sync) return null;
        const items = Object.values(sync.observations);
        if (!items.length) {
          set({ sync: null });
          return null;
        }
        const nowMs = environment.now();
        const capturedAt = new Date(nowMs).toISOString();
        const snapshot: ContainerSnapshot = { id: `stash-${nowMs}`, capturedAt, container: 'stash', source: 'stash-resync', items };
        // A failed save leaves the store and the session as they were, so finishing can be retried.
        await environment.saveSnapshot(stashSnapshotRecord(snapshot));
        const state = get();
        setSnapshots(
          { ...state.snapshots, stash: snapshot },
          {
            sync: null,
            lastDelta: stashDelta(state.snapshots.stash?.items ?? [], items),
            reconciliation: { required: false, reasons: [], updatedAt: capturedAt },
          },
        );
        return snapshot;
      },
      cancelStashSync: () => set({ sync: null }),
      replaceContainer: (container, observations, source) => {
        const nowMs = environment.now();
        const snapshot: ContainerSnapshot = {
          id: `${container}-${nowMs}`,
          capturedAt: new Date(nowMs).toISOString(),
          container,
          source,
          items: [...observations],
        };
        setSnapshots({ ...get().snapshots, [container]: snapshot });
      },
      captureRaidLoadout: () => set({ raidLoadout: raidLoadout(get().snapshots) }),
      applyRaidResult: (result) => {
        const next = applyRaidResult(pickAccounting(get()), result, environment.now());
        setSnapshots(next.snapshots, { raidLoadout: next.raidLoadout, reconciliation: next.reconciliation });
      },
      requireReconciliation: (reason) => set({ reconciliation: requireReconciliation(get().reconciliation, reason, isoNow()) }),
    };
  },
);

export const accountingHydrated = (): Promise<void> => storeHydrated(useInventoryAccounting);
