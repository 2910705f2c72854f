// Changes to the preparation plan, applied to the quest progress store once its stored state has
// arrived (a change made earlier would be overwritten by it).

import { nox } from '../shell/bridge';
import { whenLoaded } from '../storage/persistedStore';
import type { Planning } from './progress';

export function changePlanning(change: (planning: Planning) => Planning): Promise<void> {
  return import('./knowledgeProgressStore').then(async ({ useKnowledgeProgress }) => {
    await whenLoaded(useKnowledgeProgress);
    const { planning, setPlanning } = useKnowledgeProgress.getState();
    setPlanning(change(planning));
  });
}

/** Records every item the core reports seen on screen ("nox://items-observed"). */
export function startItemObservations(): void {
  nox()?.runtime?.onItemsObserved?.(({ items }) => {
    if (!Array.isArray(items) || !items.length) return;
    void import('./planning').then(({ observeItems }) =>
      changePlanning((planning) => observeItems(planning, items, new Date().toISOString())),
    ).catch(() => undefined);
  });
}
