import { useEffect, useState } from 'react';
import { errorText } from '../shell/diagnostics';
import { getIpc, listenNow } from '../shell/ipc';
import { msg, useLocale } from '../shell/i18n/locale';
import { pushToast } from '../shell/toasts';
import { ConfirmDialog } from '../shell/widgets/ConfirmDialog';
import { syncEngine, useSyncStatus } from './syncStatus';

const CLOSE_REQUESTED = 'nox://close-requested';

/**
 * Holds the main window's close while an account is connected, offers a last synchronisation,
 * then ends the application. Signed out, closing ends the application at once.
 */
export function CloseDialog() {
  useLocale();
  const connected = useSyncStatus((status) => status.connected);
  const [open, setOpen] = useState(false);
  const [running, setRunning] = useState(false);
  const [pending, setPending] = useState(0);

  useEffect(() => {
    const ipc = getIpc();
    if (!ipc || !connected) return undefined;
    void ipc.invoke('plugin:window|set_close_handler', { enabled: true });
    const stop = listenNow(ipc, CLOSE_REQUESTED, () => {
      setOpen(true);
      void syncEngine.pendingCount().then(setPending);
    });
    return () => {
      stop();
      void ipc.invoke('plugin:window|set_close_handler', { enabled: false });
    };
  }, [connected]);

  const confirm = async () => {
    if (running) return;
    setRunning(true);
    try {
      await syncEngine.run();
      await getIpc()?.invoke('plugin:window|close', {});
    } catch (error) {
      pushToast(msg('sync.title'), errorText(error) || msg('sync.closeFailed'), 'warning');
    } finally {
      setRunning(false);
    }
  };

  const text = running ? msg('sync.closeRunning') : `${msg('sync.closeText')}${pending > 0 ? ` ${pending}${msg('sync.closePending')}` : ''}`;
  return (
    <ConfirmDialog
      open={open}
      title={msg('sync.closeTitle')}
      body={<p data-testid="close-dialog-text">{text}</p>}
      confirmLabel={running ? msg('sync.syncing') : msg('sync.closeConfirm')}
      tone="default"
      onConfirm={() => void confirm()}
      onCancel={() => !running && setOpen(false)}
    />
  );
}
