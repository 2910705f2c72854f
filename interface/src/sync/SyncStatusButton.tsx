import { nox } from '../shell/bridge';
import { msg, useLocale } from '../shell/i18n/locale';
import { useNavigation } from '../shell/navigation';
import { useSyncStatus } from './syncStatus';

/** The header's cloud state; opens the settings view. Only where the core can synchronise. */
export function SyncStatusButton() {
  useLocale();
  const { state, pending, message } = useSyncStatus();
  if (typeof nox()?.account?.profile !== 'function') return null;
  const label =
    state === 'syncing' ? msg('sync.syncing') : state === 'error' ? msg('sync.error') : pending > 0 ? `${msg('sync.pending')}${pending}` : msg('sync.ready');
  return (
    <button
      type="button"
      className={`sync-status state-${state}`}
      data-testid="sync-status"
      title={message ?? label}
      onClick={() => useNavigation.getState().show('settings')}
    >
      <span className="live-dot" aria-hidden="true" />
      {label}
    </button>
  );
}
