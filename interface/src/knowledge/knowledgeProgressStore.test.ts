// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { KNOWLEDGE_KEY, useKnowledgeProgress } from './knowledgeProgressStore';
import { graphOf, objective, quest } from './testGraph';

const stored = () => JSON.parse(localStorage.getItem(KNOWLEDGE_KEY) ?? 'null') as { state: Record<string, unknown>; version: number };

describe('knowledge progress store', () => {
  it('migrates a version 2 envelope and writes it back as version 3 at once', async () => {
    localStorage.setItem(KNOWLEDGE_KEY, JSON.stringify({ state: { records: { q: { status: 'active' } } }, version: 2 }));
    await useKnowledgeProgress.persist.rehydrate();
    expect(useKnowledgeProgress.getState().records.q).toMatchObject({ status: 'active', bookmarked: false, objectives: {} });
    const envelope = stored();
    expect(envelope.version).toBe(3);
    expect(Object.keys(envelope.state).sort()).toEqual(['contentRevision', 'planning', 'progression', 'records']);
  });

  it('completes a current-version envelope that lacks members, so planning views can read them', async () => {
    localStorage.setItem(KNOWLEDGE_KEY, JSON.stringify({ state: { records: {}, contentRevision: null, planning: { favorites: ['a'] } }, version: 3 }));
    await useKnowledgeProgress.persist.rehydrate();
    const { planning, progression } = useKnowledgeProgress.getState();
    expect(planning).toMatchObject({ favorites: ['a'], plannedCrafts: [], activeCrafts: [], hideoutLevels: {} });
    expect(progression.level).toBe(1);
  });

  it('writes the whole envelope on every change; reconciling the same revision twice changes nothing', () => {
    const store = useKnowledgeProgress.getState();
    store.setObjectiveProgress('q', 'o1', { current: 1, required: 2 });
    store.toggleBookmark('q');
    expect(stored().state.records).toMatchObject({ q: { bookmarked: true, objectives: { o1: { current: 1 } } } });

    const graph = graphOf([quest('q', { objectives: [objective({ id: 'o2' })] })], [], { revision: 'r9' });
    useKnowledgeProgress.getState().reconcileGraph(graph);
    const after = useKnowledgeProgress.getState();
    expect(after.contentRevision).toBe('r9');
    expect(after.records.q?.objectives).toEqual({});
    expect(after.records.q?.definitionHash).toBe('r9:q:o2:1');
    useKnowledgeProgress.getState().reconcileGraph(graph);
    expect(useKnowledgeProgress.getState().records).toBe(after.records);
  });
});
