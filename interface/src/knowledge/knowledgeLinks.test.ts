// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { PENDING_DEEP_LINK_KEY, routeDeepLink } from '../shell/deepLinks';
import { useKnowledgeProgress } from './knowledgeProgressStore';
import { applyPendingLink } from './knowledgeLinks';
import { useKnowledgeView } from './knowledgeViewStore';
import { graphOf, quest } from './testGraph';

const graph = graphOf([quest('q1'), quest('q2')]);

describe('deep links in the quests view', () => {
  beforeEach(() => {
    sessionStorage.clear();
    useKnowledgeView.setState({ selectedId: 'q1' });
  });

  it('a quest link waits for the graph, then selects the quest and is cleared', () => {
    routeDeepLink('nox://quest/q2');
    applyPendingLink(null);
    expect(sessionStorage.getItem(PENDING_DEEP_LINK_KEY)).not.toBeNull();
    applyPendingLink(graph);
    expect(useKnowledgeView.getState().selectedId).toBe('q2');
    expect(sessionStorage.getItem(PENDING_DEEP_LINK_KEY)).toBeNull();
  });

  it('a link to a quest the graph lacks is cleared without changing the selection', () => {
    routeDeepLink('nox://quest/unknown');
    applyPendingLink(graph);
    expect(useKnowledgeView.getState().selectedId).toBe('q1');
    expect(sessionStorage.getItem(PENDING_DEEP_LINK_KEY)).toBeNull();
  });

  it('a planning link sets the game mode and wipe at once', () => {
    routeDeepLink('nox://planning/pve/season-3');
    applyPendingLink(null);
    expect(useKnowledgeProgress.getState().progression).toMatchObject({ gameMode: 'pve', wipeId: 'season-3' });
    expect(sessionStorage.getItem(PENDING_DEEP_LINK_KEY)).toBeNull();
  });
});
