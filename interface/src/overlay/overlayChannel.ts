// The overlay page's end of the core channel: the events that feed it and the calls it makes.
// Outside the desktop application none of this exists and the page only switches modes.
import { getIpc, listenNow, OVERLAY_CONNECTED_EVENT, type Unlisten } from '../shell/ipc';
import { modeFromEvent, snapshotFromEvent, useOverlay } from './overlayState';

export function hasCore(): boolean {
  return getIpc() !== undefined;
}

function invoke(cmd: string): Promise<unknown> {
  const ipc = getIpc();
  return ipc ? ipc.invoke(cmd, {}) : Promise.resolve(null);
}

export function closeOverlay(): void {
  void invoke('desktop_overlay_close').catch(() => undefined);
}

export function scanBurst(): void {
  void invoke('desktop_overlay_inventory_scan_burst').catch(() => undefined);
}

/** Starts listening to the core; returns the remover. */
export function connectOverlay(): Unlisten {
  const ipc = getIpc();
  if (!ipc) return () => undefined;
  const store = useOverlay.getState();
  const removers = [
    listenNow(ipc, 'nox://overlay-state', (e) => {
      const snapshot = snapshotFromEvent(e.payload);
      if (snapshot) store.setSnapshot(snapshot);
    }),
    listenNow(ipc, 'nox://overlay-mode', (e) => {
      const mode = modeFromEvent(e.payload);
      if (mode) store.setMode(mode);
    }),
    listenNow(ipc, 'nox://overlay-inventory', () => store.receiveFrames(1)),
    listenNow(ipc, 'nox://overlay-inventory-burst', (e) =>
      store.receiveFrames(Array.isArray(e.payload) ? e.payload.length : 0),
    ),
  ];
  // Figures sent before this page listened are lost: the main page sends them again on this.
  ipc.emit(OVERLAY_CONNECTED_EVENT).catch(() => undefined);
  return () => removers.forEach((remove) => remove());
}
