// Opening the journal view with a long journal would wait for the view's code and for figures
// over every raid. Both are prepared while the page is idle: the code once, the figures again
// after each change of the journal (they are kept for the journal they were computed from, so
// the view reuses them).

import { journalAnalytics } from './analytics';
import { useJournal } from './journalStore';
import { whenLoaded } from '../storage/persistedStore';

/** Changes come in bursts (a raid, then its loot); the figures wait for the burst to end. */
export const PREPARATION_DELAY_MS = 1500;

export function prepareJournalViewWhenIdle(loadView: () => Promise<unknown>): () => void {
  let timer: ReturnType<typeof setTimeout> | undefined;
  let viewLoading = false;
  let stopped = false;
  const prepare = () => {
    timer = undefined;
    if (!viewLoading) {
      viewLoading = true;
      loadView().catch(() => {
        viewLoading = false;
      });
    }
    journalAnalytics(useJournal.getState());
  };
  const schedule = () => {
    if (!stopped && timer === undefined) timer = setTimeout(prepare, PREPARATION_DELAY_MS);
  };
  whenLoaded(useJournal).then(schedule, () => undefined);
  const unsubscribe = useJournal.subscribe((state, previous) => {
    if (state.history !== previous.history || state.activeSession !== previous.activeSession) schedule();
  });
  return () => {
    stopped = true;
    unsubscribe();
    clearTimeout(timer);
  };
}
