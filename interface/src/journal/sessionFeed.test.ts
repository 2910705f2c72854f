// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NoxBridge, OverlaySnapshot } from '../shell/bridge';
import { OVERLAY_CONNECTED_EVENT, type IpcEvent } from '../shell/ipc';
import { useJournal } from './journalStore';
import { whenLoaded } from '../storage/persistedStore';
import { EMPTY_JOURNAL } from './model';
import { overlaySnapshot, startOverlayFeed } from './overlayFeed';
import { simulatedRaid, simulateRaid } from './simulatedRaid';
import { raid, session } from './testJournal';

describe('simulated raid', () => {
  const now = Date.parse('2026-01-01T12:00:00.000Z');
  it.each([
    [0, { map: 'Таможня', startedAt: '2026-01-01T11:43:00.000Z', durationSec: 880, result: 'survived', pmcKills: 0, aiKills: 2, experience: 3200, lootValue: 310_000, dataQuality: 'confirmed' }],
    [1, { map: 'Развязка', durationSec: 971, result: 'survived', pmcKills: 1, aiKills: 3, lootValue: 383_000, dataQuality: 'ocr' }],
    [2, { map: 'Берег', result: 'killed', pmcKills: 2, lootValue: 42_000, dataQuality: 'confirmed', killer: 'ZavivAdiruze' }],
    [7, { map: 'Развязка', startedAt: '2026-01-01T11:29:00.000Z', pmcKills: 3, aiKills: 3, result: 'survived', dataQuality: 'ocr' }],
  ])('raid number %i', (n, expected) => {
    const generated = simulatedRaid(n, now, 'id');
    expect(generated).toMatchObject(expected);
    if (expected.result === 'survived') expect(generated).not.toHaveProperty('killer');
  });

  it('starts a session when none runs and numbers raids within it', async () => {
    await whenLoaded(useJournal);
    useJournal.setState(EMPTY_JOURNAL);
    simulateRaid();
    simulateRaid();
    expect(useJournal.getState().activeSession?.raids.map((r) => r.map)).toEqual(['Таможня', 'Развязка']);
  });
});

describe('overlay feed', () => {
  const sent: OverlaySnapshot[] = [];
  let clock = 0;

  beforeEach(async () => {
    vi.useFakeTimers();
    sent.length = 0;
    clock = Date.parse('2026-01-01T12:00:10.000Z');
    window.nox = { runtime: { updateOverlay: async (s: OverlaySnapshot) => (sent.push(s), null) } } as unknown as NoxBridge;
    await whenLoaded(useJournal);
    useJournal.setState(EMPTY_JOURNAL);
  });
  afterEach(() => {
    vi.useRealTimers();
    delete window.nox;
  });

  it('summarises the shown session', () => {
    const active = session({ startedAt: '2026-01-01T12:00:00.000Z', endedAt: undefined, raids: [raid({ pmcKills: 3, lootValue: 10.6 })] });
    expect(overlaySnapshot({ activeSession: active, history: [] }, clock)).toEqual({
      active: true, elapsedSec: 10, pmcKd: 3, lootValue: 11, raidCount: 1, survivalRate: 100,
    });
    expect(overlaySnapshot({ activeSession: null, history: [] }, clock)).toEqual({
      active: false, elapsedSec: 0, pmcKd: 0, lootValue: 0, raidCount: 0, survivalRate: 0,
    });
  });

  it('sends every second while a session runs, whether the window is visible or not, and only changes', () => {
    vi.setSystemTime(clock);
    const stop = startOverlayFeed();
    expect(sent).toHaveLength(1);
    Object.defineProperty(document, 'visibilityState', { value: 'hidden', configurable: true });
    useJournal.getState().startSession();
    const afterStart = sent.length;
    vi.advanceTimersByTime(2000);
    expect(sent.length).toBe(afterStart + 2);
    expect(sent.at(-1)?.active).toBe(true);
    useJournal.getState().endSession();
    const afterEnd = sent.length;
    vi.advanceTimersByTime(5000);
    expect(sent.length).toBe(afterEnd);
    expect(sent.at(-1)?.active).toBe(false);
    stop();
  });

  it('sends the current figures again when the overlay page connects', () => {
    const handlers = new Map<string, (e: IpcEvent) => void>();
    window.__NOX_IPC__ = {
      invoke: async () => null,
      emit: async () => undefined,
      listen: async (event, handler) => (handlers.set(event, handler), () => handlers.delete(event)),
    };
    useJournal.setState({ history: [session({ raids: [raid({ pmcKills: 2 })] })] });
    const stop = startOverlayFeed(() => clock);
    expect(sent).toHaveLength(1);
    handlers.get(OVERLAY_CONNECTED_EVENT)?.({ event: OVERLAY_CONNECTED_EVENT, payload: null });
    expect(sent).toHaveLength(2);
    expect(sent[1]).toEqual(sent[0]);
    expect(sent[1]).toMatchObject({ active: false, raidCount: 1, pmcKd: 2 });
    stop();
    delete window.__NOX_IPC__;
  });
});
