// Long-running work of the main frame: health polling, store reloads, link and hotkey routing.

import { useEffect } from 'react';
import type { Preferences } from '../preferences/preferences';
import { useModeProfile, usePreferences } from '../preferences/preferencesStore';
import { onStoreLoadFailure, rehydrateStores } from '../storage/persistedStore';
import { nox } from './bridge';
import { DEEP_LINK_EVENT, viewForDeepLink, type DeepLink } from './deepLinks';
import { msg } from './i18n/locale';
import { pushToast } from './toasts';
import { errorText, logEvent } from './diagnostics';
import { refreshHealth } from './health';
import { getIpc, listenNow } from './ipc';
import { useNavigation } from './navigation';
import { usePoll } from './timers';
import { CLOUD_SYNC_APPLIED_EVENT } from '../sync/engine';


function pushHotkeys(hotkeys: Preferences['hotkeys']): void {
  nox()?.runtime?.configureHotkeys?.(hotkeys)?.catch((error: unknown) => logEvent('hotkey_registration_failure', errorText(error)));
}

export function useFrameEffects(): void {
  usePoll(refreshHealth, useModeProfile().healthPollMs);

  useEffect(() => {
    const show = useNavigation.getState().show;
    const onDeepLink = (event: Event) => show(viewForDeepLink((event as CustomEvent<DeepLink>).detail));
    const onSyncApplied = (event: Event) => {
      const keys: unknown = (event as CustomEvent<{ keys?: unknown }>).detail?.keys;
      if (Array.isArray(keys)) void rehydrateStores(keys.filter((key): key is string => typeof key === 'string'));
    };
    window.addEventListener(DEEP_LINK_EVENT, onDeepLink);
    window.addEventListener(CLOUD_SYNC_APPLIED_EVENT, onSyncApplied);
    const ipc = getIpc();
    const stopHotkeys = ipc ? listenNow(ipc, 'nox://hotkey', (event) => event.payload === 'market' && show('meta')) : undefined;
    return () => {
      window.removeEventListener(DEEP_LINK_EVENT, onDeepLink);
      window.removeEventListener(CLOUD_SYNC_APPLIED_EVENT, onSyncApplied);
      stopHotkeys?.();
    };
  }, []);

  useEffect(
    () =>
      onStoreLoadFailure(({ key, error }) => {
        logEvent('store_load_failure', `${key}: ${errorText(error)}`);
        pushToast(msg('storage.loadFailedTitle'), `${msg('storage.loadFailedDetail')}${key}`, 'warning');
      }),
    [],
  );

  useEffect(() => {
    pushHotkeys(usePreferences.getState().hotkeys);
    return usePreferences.subscribe((state, previous) => {
      if (state.hotkeys !== previous.hotkeys) pushHotkeys(state.hotkeys);
    });
  }, []);
}
