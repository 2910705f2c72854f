// The app's one sync engine and what the header and the account card show of it.

import { useEffect } from 'react';
import { create } from 'zustand';
import type { JsonRecord } from '../shell/bridge';
import { nox } from '../shell/bridge';
import { errorText, logEvent } from '../shell/diagnostics';
import { msg } from '../shell/i18n/locale';
import { pushToast } from '../shell/toasts';
import { createSyncEngine, SYNC_STATUS_EVENT, type SyncState, type SyncStatus, type SyncSummary } from './engine';

export const syncEngine = createSyncEngine({ bridge: nox });

/** How often the frame synchronises while the core's account commands exist. */
export const SYNC_INTERVAL_MS = 60_000;

interface SyncView {
  state: SyncState;
  pending: number;
  message: string | null;
  /** A run found a signed-in account (the last run did not end as signed out). */
  connected: boolean;
  /** The summary of a run started from the account card, for its history line. */
  cardSummary: SyncSummary | null;
  activity: JsonRecord[];
  busy: boolean;
  refresh(): Promise<void>;
  synchronizeFromCard(): Promise<void>;
  undo(): Promise<void>;
}

export const useSyncStatus = create<SyncView>()((set, get) => ({
  state: 'idle',
  pending: 0,
  message: null,
  connected: false,
  cardSummary: null,
  activity: [],
  busy: false,
  refresh: async () => {
    const [pending, activity] = await Promise.all([syncEngine.pendingCount(), syncEngine.activity().catch(() => [])]);
    set({ pending, activity });
  },
  synchronizeFromCard: async () => {
    set({ busy: true });
    try {
      await syncEngine.run();
      const summary = syncEngine.summary();
      set({ cardSummary: summary });
      if (summary.conflicts > 0) pushToast(msg('sync.title'), `${msg('sync.mergedConflicts')}${summary.conflicts}`, 'success');
      else pushToast(msg('sync.title'), msg('sync.done'), 'success');
    } catch (error) {
      pushToast(msg('sync.title'), errorText(error), 'warning');
    } finally {
      set({ busy: false });
      await get().refresh();
    }
  },
  undo: async () => {
    set({ busy: true });
    try {
      if (await syncEngine.undoLastRun()) {
        pushToast(msg('sync.title'), msg('sync.restored'), 'success');
        set({ busy: false });
        await get().synchronizeFromCard();
      }
    } catch (error) {
      pushToast(msg('sync.title'), errorText(error), 'warning');
    } finally {
      set({ busy: false });
    }
  },
}));

if (typeof window !== 'undefined') {
  window.addEventListener(SYNC_STATUS_EVENT, (event) => {
    const { state, pending, message } = (event as CustomEvent<SyncStatus>).detail;
    const connected = state === 'idle' ? false : state === 'syncing' ? useSyncStatus.getState().connected : true;
    useSyncStatus.setState({ state, pending, message: message ?? null, connected });
  });
}

/** Synchronises at start and every minute while the core's account commands exist. */
export function useSyncSchedule(): void {
  useEffect(() => {
    if (typeof nox()?.account?.profile !== 'function') return undefined;
    const run = () => {
      syncEngine.run().catch((error: unknown) => logEvent('account_sync_failure', errorText(error)));
    };
    run();
    const timer = setInterval(run, SYNC_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);
}

/** Whether an activity entry can be undone. */
export function hasUndo(entry: JsonRecord): boolean {
  const detail = entry.detail as Record<string, unknown> | null | undefined;
  return typeof detail?.undo === 'object' && detail.undo !== null;
}
