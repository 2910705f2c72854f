// Stash synchronisation in the main window: bound to the stash-sync hotkey, reporting its state as
// a window event that the notices follow.

import { modeProfile } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import type { AccountingState } from '../accounting/accountingStore';
import { nox } from '../shell/bridge';
import { logEvent } from '../shell/diagnostics';
import { pushToast } from '../shell/toasts';
import { recognitionText, stashSyncFailureText } from './messages';
import type { StashSync, StashSyncState } from './stashSync';

const STASH_SYNC_STATE_EVENT = 'nox:stash-sync-state';

function dispatchState(state: StashSyncState): void {
  window.dispatchEvent(new CustomEvent<StashSyncState>(STASH_SYNC_STATE_EVENT, { detail: state }));
}

/** The notice for a state of the synchronisation. */
export function showStashSyncNotice(state: StashSyncState): void {
  const t = recognitionText;
  if (state.status === 'started') pushToast(t('stashSyncTitle'), t('stashSyncStarted'), 'info');
  else if (state.status === 'stopped') pushToast(t('stashSynced'), `${t('itemsCounted')}: ${state.items}`, 'success');
  else pushToast(t('stashSyncTitle'), state.message ? stashSyncFailureText(state.message) : t('couldNotStart'), 'warning');
}

// The synchronisation and the recogniser join the page on the first press of the hotkey, not
// with the start-up bundle.
async function pageStashSync(accounting: () => AccountingState): Promise<StashSync> {
  const [{ createStashSync }, { loadCapturedPicture }, { recognitionClient }] = await Promise.all([
    import('./stashSync'),
    import('./picture'),
    import('./recognitionClient'),
  ]);
  const mode = () => modeProfile(usePreferences.getState().resourceMode);
  const bridge = nox();
  const cursor = bridge?.runtime?.screenCursorPosition;
  const capture = bridge?.ocr?.captureStashFrame;
  return createStashSync({
    cursorPosition: cursor && (() => cursor()),
    captureFrame: capture && ((slot) => capture(slot)),
    loadPicture: loadCapturedPicture,
    loadCatalog: async () => (await import('../accounting/catalog')).loadFingerprintCatalog(undefined, mode().fingerprintLimit),
    recognize: (picture, catalog) => recognitionClient().recognize(picture, catalog.fingerprints),
    recognizeText: async (picture) => (await import('./ocr')).recognizeText(picture),
    accounting,
    recognitionEnabled: () => mode().inventoryCv,
    dispatch: dispatchState,
    log: logEvent,
    now: () => Date.now(),
    setInterval: (run, ms) => window.setInterval(run, ms),
    clearInterval: (timer) => window.clearInterval(timer as number),
  });
}

/** Follows the stash-sync hotkey in the main window; the returned function stops following. */
export async function startStashSync(): Promise<() => void> {
  const { accountingHydrated, useInventoryAccounting } = await import('../accounting/accountingStore');
  await accountingHydrated();
  let sync: Promise<StashSync> | undefined;
  const onState = (event: Event) => showStashSyncNotice((event as CustomEvent<StashSyncState>).detail);
  window.addEventListener(STASH_SYNC_STATE_EVENT, onState);
  const listen = nox()?.runtime?.onStashSyncToggle;
  const unlisten = listen?.(() => {
    sync ??= pageStashSync(() => useInventoryAccounting.getState());
    void sync.then(
      (started) => started.toggle(),
      () => {
        sync = undefined;
        dispatchState({ status: 'error', message: '' });
      },
    );
  });
  return () => {
    window.removeEventListener(STASH_SYNC_STATE_EVENT, onState);
    unlisten?.();
  };
}
