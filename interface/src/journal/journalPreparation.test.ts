// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type * as Analytics from './analytics';
import { journalAnalytics } from './analytics';
import { PREPARATION_DELAY_MS, prepareJournalViewWhenIdle } from './journalPreparation';
import { useJournal } from './journalStore';
import { whenLoaded } from '../storage/persistedStore';
import { EMPTY_JOURNAL } from './model';
import { raid } from './testJournal';

vi.mock('./analytics', async (original) => ({ ...(await original<typeof Analytics>()), journalAnalytics: vi.fn() }));

describe('journal view preparation', () => {
  beforeEach(async () => {
    await whenLoaded(useJournal);
    useJournal.setState(EMPTY_JOURNAL);
    vi.useFakeTimers();
    vi.mocked(journalAnalytics).mockClear();
  });
  afterEach(() => vi.useRealTimers());

  it('loads the view once and computes the figures after each burst of changes', async () => {
    const loadView = vi.fn(() => Promise.resolve());
    const stop = prepareJournalViewWhenIdle(loadView);
    await vi.advanceTimersByTimeAsync(PREPARATION_DELAY_MS);
    expect(loadView).toHaveBeenCalledTimes(1);
    expect(journalAnalytics).toHaveBeenCalledTimes(1);

    useJournal.getState().startSession();
    useJournal.getState().addRaid(raid({ id: 'burst-1' }));
    await vi.advanceTimersByTimeAsync(PREPARATION_DELAY_MS);
    expect(journalAnalytics).toHaveBeenCalledTimes(2);
    expect(loadView).toHaveBeenCalledTimes(1);

    useJournal.getState().endSession();
    stop();
    await vi.advanceTimersByTimeAsync(PREPARATION_DELAY_MS);
    expect(journalAnalytics).toHaveBeenCalledTimes(2);
  });

  it('tries loading the view again after a failed load', async () => {
    const loadView = vi.fn().mockRejectedValueOnce(new Error('offline')).mockResolvedValue(undefined);
    const stop = prepareJournalViewWhenIdle(loadView);
    await vi.advanceTimersByTimeAsync(PREPARATION_DELAY_MS);
    useJournal.getState().startSession();
    await vi.advanceTimersByTimeAsync(PREPARATION_DELAY_MS);
    expect(loadView).toHaveBeenCalledTimes(2);
    useJournal.getState().endSession();
    stop();
  });
});
