// Lets quest changes the game writes to its log reach the quest progress store, whose module is
// loaded on the first such event so that start-up stays small.

import { installGameEventHooks, type GameEventHooks } from '../journal/gameEventHooks';
import { whenLoaded } from '../storage/persistedStore';

export const confirmQuestFromLog: GameEventHooks['confirmQuestFromLog'] = (taskId, state) => {
  void import('./knowledgeProgressStore').then(async ({ useKnowledgeProgress }) => {
    // A change applied before the stored records arrive would be overwritten by them; a store
    // that failed to load takes none (the frame has reported it).
    await whenLoaded(useKnowledgeProgress);
    useKnowledgeProgress.getState().confirmQuestFromLog(taskId, state);
  }).catch(() => undefined);
};

export function installQuestProgressHooks(): void {
  installGameEventHooks({ confirmQuestFromLog });
}
