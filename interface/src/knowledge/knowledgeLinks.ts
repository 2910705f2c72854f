// Deep links the quests view acts on.

import { peekPendingDeepLink, takePendingDeepLink } from '../shell/deepLinks';
import { whenLoaded } from '../storage/persistedStore';
import { useKnowledgeProgress } from './knowledgeProgressStore';
import { useKnowledgeView } from './knowledgeViewStore';
import type { QuestGraph } from './questGraph';

/**
 * A planning link applies once the stored progress has loaded (else that would overwrite it);
 * a quest link once the graph is known, selecting the quest it holds.
 */
export function applyPendingLink(graph: QuestGraph | null): void {
  const link = peekPendingDeepLink();
  if (link?.kind === 'planning') {
    takePendingDeepLink();
    // A store that failed to load takes no change: the frame has reported the failure.
    whenLoaded(useKnowledgeProgress).then(
      () => useKnowledgeProgress.getState().updateProgression({ gameMode: link.gameMode, wipeId: link.wipeId }),
      () => undefined,
    );
  } else if (link?.kind === 'quest' && graph) {
    takePendingDeepLink();
    if (graph.nodes.some((node) => node.id === link.questId)) useKnowledgeView.getState().select(link.questId);
  }
}
