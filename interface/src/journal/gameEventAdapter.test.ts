// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NoxBridge } from '../shell/bridge';
import { ACTIVE_RAID_MAP_KEY, createGameEventHandler } from './gameEventAdapter';
import { installGameEventHooks, type GameEventHooks } from './gameEventHooks';
import { EventDeduplicator, fnv1a32, fromLogEvent, gameEventId } from './gameEvents';
import { useJournal } from './journalStore';
import { whenLoaded } from '../storage/persistedStore';
import { EMPTY_JOURNAL, HISTORY_LIMIT, SESSION_RAID_LIMIT } from './model';
import { raid, session } from './testJournal';
import { useToasts } from '../shell/toasts';
import { useRaidRecord } from './raidRecord';
import { usePreferences } from '../preferences/preferencesStore';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('event ids', () => {
  it.each([
    ['', 0x811c9dc5],
    ['a', 0xe40c292c],
    ['foobar', 0xbf9cf968],
  ])('FNV-1a of %j', (text, hash) => {
    expect(fnv1a32(text)).toBe(hash);
  });

  it('hashes UTF-16 code units, not bytes', () => {
    // "é" is one code unit (0xe9); its UTF-8 form would be two bytes.
    expect(fnv1a32('é')).toBe(Math.imul(0x811c9dc5 ^ 0xe9, 16777619) >>> 0);
    // A character outside the basic plane is two code units.
    expect(fnv1a32('😀')).not.toBe(fnv1a32('\u{d83d}'));
  });

  it('names, maps and tasks a log event and keys it by its 5-second window', () => {
    const at = 1_700_000_003_000;
    const event = fromLogEvent({ kind: 'raid_started', map: null, queueSeconds: null, taskState: null, taskId: null }, at);
    expect(event).toEqual({ id: gameEventId('match_start::', at), name: 'match_start', receivedAt: new Date(at).toISOString() });
    expect(event?.id).toBe(`standalone-${fnv1a32(`match_start:::${Math.floor(at / 5000)}`).toString(16)}`);
    expect(fromLogEvent({ kind: 'raid_loaded', map: 'customs' }, at)?.id).toBe(gameEventId('raid_loaded:customs:', at));
    expect(fromLogEvent({ kind: 'task_changed', taskState: 'completed', taskId: 'ab' }, at)).toMatchObject({ taskId: 'ab', taskState: 'completed' });
    expect(fromLogEvent({ kind: 'match_found', queueSeconds: 4 }, at)).toBeNull();
    expect(fromLogEvent({ kind: 'game_exit' }, at)).toBeNull();
  });

  it('de-duplicates within the time to live and forgets afterwards', () => {
    const dedup = new EventDeduplicator();
    expect(dedup.accept('x', 0)).toBe(true);
    expect(dedup.accept('x', 59_999)).toBe(false);
    expect(dedup.accept('x', 60_000)).toBe(true);
  });
});

describe('game-event adapter', () => {
  let clock = 0;
  let hooks: { [K in keyof GameEventHooks]: ReturnType<typeof vi.fn> };
  const log = vi.fn(async () => null);

  beforeEach(async () => {
    clock = Date.parse('2026-03-01T18:00:01.000Z');
    window.nox = { runtime: { log } } as unknown as NoxBridge;
    await whenLoaded(useJournal);
    useJournal.setState(EMPTY_JOURNAL);
    // Warnings are checked in Russian, whatever language the test machine uses.
    usePreferences.setState({ locale: 'ru' });
    useRaidRecord.getState().dismiss();
    sessionStorage.clear();
    log.mockClear();
    hooks = {
      captureRaidLoadout: vi.fn(),
      requireReconciliation: vi.fn(),
      confirmQuestFromLog: vi.fn(),
      reportVerifiedActivity: vi.fn(async () => undefined),
    };
    installGameEventHooks(hooks as unknown as GameEventHooks);
  });
  afterEach(() => {
    delete window.nox;
  });

  it('starts one session for repeated raid starts and ends it with the game', async () => {
    const handler = createGameEventHandler(() => clock);
    handler.receiveLogEvent({ kind: 'raid_started' });
    clock += 2000; // the same event again within its 5-second window
    handler.receiveLogEvent({ kind: 'raid_started' });
    await flush();
    const first = useJournal.getState().activeSession;
    expect(first).not.toBeNull();
    expect(hooks.captureRaidLoadout).toHaveBeenCalledTimes(1);

    clock += 60_000;
    handler.receiveLogEvent({ kind: 'raid_started' });
    expect(hooks.captureRaidLoadout).toHaveBeenCalledTimes(2);
    expect(useJournal.getState().activeSession?.id).toBe(first?.id);

    handler.receiveGameExit();
    expect(useJournal.getState().activeSession).toBeNull();
    expect(useJournal.getState().history.map((s) => s.id)).toEqual([first?.id]);

    clock += 10_000;
    handler.receiveGameExit(); // nothing active: nothing happens
    expect(useJournal.getState().history).toHaveLength(1);
    handler.receiveLogEvent({ kind: 'raid_started' });
    expect(useJournal.getState().activeSession?.id).not.toBe(first?.id);
  });

  it('a game exit that would drop the oldest sessions leaves the session running and offers the export', async () => {
    const history = Array.from({ length: HISTORY_LIMIT }, (_, i) => session({ id: `old${i}` }));
    useJournal.setState({ activeSession: session({ id: 'live', endedAt: undefined }), history });
    const handler = createGameEventHandler(() => clock);
    await flush();
    handler.receiveGameExit();
    expect(useJournal.getState().activeSession?.id).toBe('live');
    expect(useJournal.getState().history).toHaveLength(HISTORY_LIMIT);
    expect(useToasts.getState().toasts.at(-1)).toMatchObject({ title: 'Журнал заполнен', tone: 'warning', action: { label: 'Экспортировать данные' } });

    // The player agrees on the dashboard: exactly the oldest one goes.
    expect(useJournal.getState().sessionEndOverLimit()).toBe(1);
    expect(useJournal.getState().endSession(true)).toEqual({ ended: true, dropped: 1 });
    expect(useJournal.getState().history.map((s) => s.id).slice(0, 2)).toEqual(['live', 'old0']);
    expect(useJournal.getState().history.at(-1)?.id).toBe(`old${HISTORY_LIMIT - 2}`);
  });

  it('a raid for a full session is refused with a warning', () => {
    const raids = Array.from({ length: SESSION_RAID_LIMIT }, (_, i) => raid({ id: `r${i}` }));
    useJournal.setState({ activeSession: session({ id: 'live', endedAt: undefined, raids }) });
    expect(useJournal.getState().addRaid(raid({ id: 'more' }))).toBe(false);
    expect(useJournal.getState().activeSession?.raids).toHaveLength(SESSION_RAID_LIMIT);
    expect(useToasts.getState().toasts.at(-1)).toMatchObject({ title: 'Сессия заполнена', tone: 'warning' });
  });

  it('passes quests, flea sales and verified activity to their hooks', async () => {
    const handler = createGameEventHandler(() => clock);
    handler.receiveLogEvent({ kind: 'task_changed', taskState: 'completed', taskId: 'q1' });
    handler.receiveLogEvent({ kind: 'task_changed', taskState: 'started', taskId: 'q2' });
    handler.receiveLogEvent({ kind: 'task_changed', taskState: 'completed', taskId: null });
    handler.receiveLogEvent({ kind: 'flea_sold' });
    await flush();
    expect(hooks.confirmQuestFromLog.mock.calls).toEqual([['q1', 'completed'], ['q2', 'started']]);
    expect(hooks.reportVerifiedActivity.mock.calls).toEqual([['quest_completed', 'q1', 1, Math.floor(clock / 1000)]]);
    expect(hooks.requireReconciliation).toHaveBeenCalledWith('trader-or-flea-transaction');
    expect(useJournal.getState().activeSession).toBeNull();
  });

  it('survives failing hooks and logs a failed verified activity', async () => {
    hooks.captureRaidLoadout.mockImplementation(() => {
      throw new Error('no stash');
    });
    hooks.reportVerifiedActivity.mockImplementation(async () => {
      throw new Error('offline');
    });
    const handler = createGameEventHandler(() => clock);
    handler.receiveLogEvent({ kind: 'raid_started' });
    handler.receiveLogEvent({ kind: 'task_changed', taskState: 'completed', taskId: 'q1' });
    await flush();
    expect(useJournal.getState().activeSession).not.toBeNull();
    expect(log).toHaveBeenCalledWith('verified_activity_failure', 'offline');
  });

  it('keeps the loaded map in session storage until the raid ends, even for repeats', () => {
    const handler = createGameEventHandler(() => clock);
    handler.receiveLogEvent({ kind: 'raid_loaded', map: 'woods' });
    handler.receiveLogEvent({ kind: 'raid_loaded', map: 'woods' });
    expect(sessionStorage.getItem(ACTIVE_RAID_MAP_KEY)).toBe('woods');
    handler.receiveLogEvent({ kind: 'raid_ended' });
    expect(sessionStorage.getItem(ACTIVE_RAID_MAP_KEY)).toBeNull();
  });

  it('offers the raid of the log for recording and adds it only on the answer', async () => {
    const handler = createGameEventHandler(() => clock);
    handler.receiveLogEvent({ kind: 'raid_ended' }); // no start seen: nothing to offer
    handler.receiveLogEvent({ kind: 'raid_loaded', map: 'customs' });
    clock += 5000;
    handler.receiveLogEvent({ kind: 'raid_started' });
    const startedAt = new Date(clock).toISOString();
    clock += 1_500_400;
    handler.receiveLogEvent({ kind: 'raid_ended' });
    await flush();
    const sessionId = useJournal.getState().activeSession?.id;
    expect(useRaidRecord.getState().pending).toEqual({ map: 'Таможня', startedAt, durationSec: 1500, sessionId });
    expect(useJournal.getState().activeSession?.raids).toEqual([]);

    const { recordPendingRaid } = await import('./raidRecord');
    recordPendingRaid('survived');
    expect(useRaidRecord.getState().pending).toBeNull();
    expect(useJournal.getState().activeSession?.raids).toMatchObject([
      { map: 'Таможня', startedAt, durationSec: 1500, result: 'survived', pmcKills: 0, aiKills: 0, experience: 0, lootValue: 0, dataQuality: 'event-only' },
    ]);

    clock += 60_000;
    handler.receiveLogEvent({ kind: 'raid_started' });
    clock += 60_000;
    handler.receiveLogEvent({ kind: 'raid_ended' });
    expect(useRaidRecord.getState().pending?.map).toBe('Не определена');
    clock += 60_000;
    handler.receiveLogEvent({ kind: 'raid_started' }); // the next raid withdraws the offer
    expect(useRaidRecord.getState().pending).toBeNull();

    // Answered after the game has ended the session: the raid joins the session it was played in.
    clock += 60_000;
    handler.receiveLogEvent({ kind: 'raid_ended' });
    handler.receiveGameExit();
    expect(useJournal.getState().activeSession).toBeNull();
    recordPendingRaid('killed');
    expect(useJournal.getState().activeSession).toBeNull();
    expect(useJournal.getState().history[0]?.id).toBe(sessionId);
    expect(useJournal.getState().history[0]?.raids.map((r) => r.result)).toEqual(['survived', 'killed']);
  });
});
