// Pushes the session figures to the overlay window through the core. While a session runs the
// snapshot goes out every second even with the main window hidden, so the overlay's clock moves
// while the player is in the game.

import { nox, type OverlaySnapshot } from '../shell/bridge';
import { getIpc, listenNow, OVERLAY_CONNECTED_EVENT } from '../shell/ipc';
import { whenLoaded } from '../storage/persistedStore';
import { useJournal } from './journalStore';
import { sessionElapsedSec, summarizeRaids, type JournalState } from './model';

/** The session the dashboard shows: the active one, else the most recent finished one. */
export function shownSession(state: Pick<JournalState, 'activeSession' | 'history'>) {
  return state.activeSession ?? state.history[0] ?? null;
}

export function overlaySnapshot(state: Pick<JournalState, 'activeSession' | 'history'>, now: number): OverlaySnapshot {
  const session = shownSession(state);
  const summary = summarizeRaids(session?.raids ?? []);
  return {
    active: state.activeSession !== null,
    elapsedSec: session ? Math.max(0, sessionElapsedSec(session, now)) : 0,
    pmcKd: summary.pmcKd,
    lootValue: Math.max(0, Math.round(summary.lootValue)),
    raidCount: summary.raids,
    survivalRate: summary.survivalRate,
  };
}

const sameSnapshot = (a: OverlaySnapshot, b: OverlaySnapshot) =>
  (Object.keys(a) as (keyof OverlaySnapshot)[]).every((key) => a[key] === b[key]);

/**
 * Starts the feed once the stored journal has loaded (figures of a journal not read yet would be
 * wrong), and sends the figures again whenever the overlay page connects; the returned function
 * stops it.
 */
export function startOverlayFeed(now: () => number = Date.now): () => void {
  let last: OverlaySnapshot | null = null;
  let started = false;
  let stopped = false;
  const send = () => {
    const snapshot = overlaySnapshot(useJournal.getState(), now());
    if (last && sameSnapshot(last, snapshot)) return;
    last = snapshot;
    nox()?.runtime?.updateOverlay?.(snapshot)?.catch(() => undefined);
  };
  let timer: ReturnType<typeof setInterval> | undefined;
  const follow = () => {
    send();
    const active = useJournal.getState().activeSession !== null;
    if (active && timer === undefined) timer = setInterval(send, 1000);
    if (!active && timer !== undefined) {
      clearInterval(timer);
      timer = undefined;
    }
  };
  let stopJournal: (() => void) | undefined;
  const begin = () => {
    if (stopped) return;
    started = true;
    follow();
    stopJournal = useJournal.subscribe(follow);
  };
  if (useJournal.loadStatus.getState().state === 'loaded') begin();
  else whenLoaded(useJournal).then(begin, () => undefined);
  const ipc = getIpc();
  const stopConnected = ipc
    ? listenNow(ipc, OVERLAY_CONNECTED_EVENT, () => {
        if (!started) return; // the first figures go out once the journal has loaded
        last = null;
        send();
      })
    : undefined;
  return () => {
    stopped = true;
    stopJournal?.();
    stopConnected?.();
    clearInterval(timer);
  };
}
