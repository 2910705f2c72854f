// Turns the core's game events into journal actions: sessions start with the first raid of a
// stretch of play and end with the game; other stores react through their hooks.

import { nox, type GameEvent as CoreGameEvent } from '../shell/bridge';
import { errorText, logEvent } from '../shell/diagnostics';
import { pushToast } from '../shell/toasts';
import { whenLoaded } from '../storage/persistedStore';
import { EventDeduplicator, fromLogEvent, gameExitEvent, injectedEvent, type GameEvent } from './gameEvents';
import { gameEventHooks } from './gameEventHooks';
import { exportOrWarn } from './journalExport';
import { useJournal } from './journalStore';
import { journalText } from './journalText';
import { MAX_RAID_DURATION_SEC } from './model';
import { journalMapName } from './gameNames';
import { useRaidRecord } from './raidRecord';
import { raidStarted, raidStopped } from './runningRaid';

export const ACTIVE_RAID_MAP_KEY = 'nox-active-raid-map-v1';
export const GAME_EVENT_WINDOW_EVENT = 'nox:game-event';
const RECONCILIATION_REASON = 'trader-or-flea-transaction';
const TASK_STATES: ReadonlySet<string> = new Set(['started', 'completed', 'failed']);

/** A hook that throws must not stop the journal. */
function safely(hookName: string, call: () => void): void {
  try {
    call();
  } catch (error) {
    logEvent('game_event_hook_failure', `${hookName}: ${errorText(error)}`);
  }
}

export interface GameEventHandler {
  receiveLogEvent(payload: CoreGameEvent): void;
  receiveGameExit(): void;
  receiveInjected(name: string): void;
}

export function createGameEventHandler(now: () => number = Date.now): GameEventHandler {
  const deduplicator = new EventDeduplicator();
  // The raid in progress according to the log, for the record offered when it ends.
  let raidStart: { at: number; map: string | undefined; sessionId: string | undefined } | null = null;
  let loadedMap: string | undefined;

  const trackRaid = (event: GameEvent) => {
    const at = Date.parse(event.receivedAt);
    if (event.name === 'raid_loaded') loadedMap = event.map ?? loadedMap;
    if (event.name === 'match_start') {
      raidStart = { at, map: loadedMap, sessionId: useJournal.getState().activeSession?.id };
      raidStarted({ mapId: loadedMap, startedAt: at });
      useRaidRecord.getState().dismiss();
    }
    if (event.name === 'match_end' && raidStart) {
      useRaidRecord.getState().offer({
        map: journalMapName(raidStart.map),
        startedAt: new Date(raidStart.at).toISOString(),
        durationSec: Math.min(MAX_RAID_DURATION_SEC, Math.max(0, Math.round((at - raidStart.at) / 1000))),
        ...(raidStart.sessionId ? { sessionId: raidStart.sessionId } : {}),
      });
    }
    if (event.name === 'match_end' || event.name === 'game_exit') {
      raidStart = null;
      raidStopped();
      loadedMap = undefined;
    }
  };

  const handle = (event: GameEvent) => {
    const journal = useJournal.getState();
    const activeAtEntry = journal.activeSession !== null;
    const hooks = gameEventHooks();
    if (event.name === 'match_start' && !activeAtEntry) journal.startSession();
    if (event.name === 'match_start') safely('captureRaidLoadout', () => hooks.captureRaidLoadout());
    if (event.name === 'flea_sold') safely('requireReconciliation', () => hooks.requireReconciliation(RECONCILIATION_REASON));
    if (event.name === 'game_exit' && activeAtEntry && !journal.endSession().ended) {
      // Ending would drop the oldest sessions: that waits for the player, who can export first.
      pushToast(journalText('journalFullTitle'), journalText('journalFullBody'), 'warning', {
        label: journalText('exportData'),
        run: exportOrWarn,
      });
    }
    const { taskId, taskState } = event;
    if (event.name === 'task_changed' && taskId && taskState && TASK_STATES.has(taskState)) {
      safely('confirmQuestFromLog', () =>
        hooks.confirmQuestFromLog(taskId, taskState as 'started' | 'completed' | 'failed'),
      );
    }
    if (event.name === 'task_changed' && taskId && taskState === 'completed') {
      const occurredAt = Math.floor(Date.parse(event.receivedAt) / 1000);
      const fail = (error: unknown) => logEvent('verified_activity_failure', errorText(error));
      try {
        hooks.reportVerifiedActivity('quest_completed', taskId, 1, occurredAt).catch(fail);
      } catch (error) {
        fail(error);
      }
    }
    trackRaid(event);
  };

  // Events wait until the stored journal is loaded, so that a session they start cannot
  // overwrite it; they are handled in the order received.
  let ready = false;
  const waiting: GameEvent[] = [];
  // A journal that failed to load takes no events: the frame has reported the failure.
  whenLoaded(useJournal).then(
    () => {
      ready = true;
      waiting.splice(0).forEach(handle);
    },
    () => undefined,
  );

  const accept = (event: GameEvent | null) => {
    if (!event || !deduplicator.accept(event.id, now())) return;
    if (ready) handle(event);
    else waiting.push(event);
  };

  return {
    receiveLogEvent(payload) {
      const at = now();
      if (payload?.kind === 'raid_loaded' && typeof payload.map === 'string' && payload.map) {
        sessionStorage.setItem(ACTIVE_RAID_MAP_KEY, payload.map);
      }
      if (payload?.kind === 'raid_ended') sessionStorage.removeItem(ACTIVE_RAID_MAP_KEY);
      accept(fromLogEvent(payload, at));
    },
    receiveGameExit() {
      accept(gameExitEvent(now()));
    },
    receiveInjected(name) {
      accept(injectedEvent(name, now()));
    },
  };
}

/** Starts listening once; the returned function stops it. */
export function startGameEventAdapter(): () => void {
  try {
    const handler = createGameEventHandler();
    const runtime = nox()?.runtime;
    const stopLog = runtime?.onGameLogEvent?.((payload) => handler.receiveLogEvent(payload));
    const stopExit = runtime?.onGameExit?.(() => handler.receiveGameExit());
    const onInjected = (event: Event) => {
      const name: unknown = (event as CustomEvent<unknown>).detail;
      if (typeof name === 'string' && name) handler.receiveInjected(name);
    };
    window.addEventListener(GAME_EVENT_WINDOW_EVENT, onInjected);
    return () => {
      stopLog?.();
      stopExit?.();
      window.removeEventListener(GAME_EVENT_WINDOW_EVENT, onInjected);
    };
  } catch (error) {
    console.error('[NOX] Game event adapter failed:', error);
    return () => undefined;
  }
}
