// The overlay page's end of the core channel: the events that feed it and the calls it makes.
// Outside the desktop application none of this exists and the page only switches modes.
import { getIpc, listenNow, OVERLAY_CONNECTED_EVENT, type Unlisten } from '../shell/ipc';
import { isRecord } from '../shell/looseValues';
import { frameWritten, runLootScan } from './lootScanPage';
import { modeFromEvent, snapshotFromEvent, useOverlay } from './overlayState';
import { storedLocale } from './overlayText';
import { frameFromEvent, framesFromEvent } from './scanFrames';

/** Sent by the core as soon as each frame of a burst is written: `index` and `frame`. */
export const FRAME_EVENT = 'nox://overlay-inventory-frame';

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
    listenNow(ipc, 'nox://overlay-composited', (e) => {
      if (typeof e.payload === 'boolean') store.setComposited(e.payload);
    }),
    listenNow(ipc, FRAME_EVENT, (e) => {
      const payload = isRecord(e.payload) ? e.payload : {};
      const frame = frameFromEvent(payload.frame);
      if (frame && typeof payload.index === 'number') frameWritten(payload.index, frame, payload.sameAsFirst === true, storedLocale);
    }),
    ...['nox://overlay-inventory', 'nox://overlay-inventory-burst'].map((event) =>
      listenNow(ipc, event, (e) => {
        const frames = framesFromEvent(e.payload);
        if (!frames.length) return;
        store.showLoot();
        void runLootScan(frames, storedLocale);
      }),
    ),
  ];
  // Figures sent before this page listened are lost: the main page sends them again on this.
  ipc.emit(OVERLAY_CONNECTED_EVENT).catch(() => undefined);
  return () => removers.forEach((remove) => remove());
}
