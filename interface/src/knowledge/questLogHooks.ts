// Lets quest changes the game writes to its log reach the quest progress store, whose module is
// loaded on the first such event so that start-up stays small.

import { installGameEventHooks, type GameEventHooks } from '../journal/gameEventHooks';

export const confirmQuestFromLog: GameEventHooks['confirmQuestFromLog'] = (taskId, state) => {
  void import('./knowledgeProgressStore').then(async ({ knowledgeHydrated, useKnowledgeProgress }) => {
    // A change applied before the stored records arrive would be overwritten by them.
    await knowledgeHydrated();
    useKnowledgeProgress.getState().confirmQuestFromLog(taskId, state);
  });
};

export function installQuestProgressHooks(): void {
  installGameEventHooks({ confirmQuestFromLog });
}
