// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { PENDING_DEEP_LINK_KEY, routeDeepLink } from '../shell/deepLinks';
import { fakeCore } from '../storage/testCore';
import { KNOWLEDGE_KEY } from './knowledgeProgressStore';
import { applyPendingLink } from './knowledgeLinks';
import { useKnowledgeView } from './knowledgeViewStore';
import { graphOf, quest } from './testGraph';

const graph = graphOf([quest('q1'), quest('q2')]);
const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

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

  it('a planning link sets the game mode and wipe once the stored progress has loaded, keeping it', async () => {
    // Fresh modules over a core whose read answers when the test says.
    vi.resetModules();
    const core = fakeCore();
    const releases: (() => void)[] = [];
    core.holdReads((release) => releases.push(release));
    const stored = { records: { q1: { status: 'completed' } }, progression: { gameMode: 'regular', level: 30 } };
    core.data.set(KNOWLEDGE_KEY, JSON.stringify({ state: stored, version: 3 }));
    const progress = await import('./knowledgeProgressStore');
    const links = await import('./knowledgeLinks');
    const deepLinks = await import('../shell/deepLinks');

    deepLinks.routeDeepLink('nox://planning/pve/season-3');
    links.applyPendingLink(null);
    expect(sessionStorage.getItem(deepLinks.PENDING_DEEP_LINK_KEY)).toBeNull();
    await flush();
    expect(core.writes).toEqual([]);

    releases.forEach((release) => release());
    await vi.waitFor(() => expect(core.writes).not.toEqual([]));
    const written = JSON.parse(core.writes.at(-1)?.[1] ?? '{}') as { state: typeof stored };
    expect(written.state.progression).toMatchObject({ gameMode: 'pve', wipeId: 'season-3', level: 30 });
    expect(written.state.records.q1).toMatchObject({ status: 'completed' });
    expect(progress.useKnowledgeProgress.getState().progression).toMatchObject({ gameMode: 'pve', level: 30 });
    delete window.nox;
  });
});
