import { msg } from '../shell/i18n/locale';
import { useLocale } from '../shell/i18n/locale';
import { useNavigation } from '../shell/navigation';
import { useSyncStatus } from './syncStatus';

/** The header's cloud state; opens the settings view. */
export function SyncStatusButton() {
  useLocale();
  const { state, pending, message } = useSyncStatus();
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
