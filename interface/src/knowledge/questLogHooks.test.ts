// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { gameEventHooks } from '../journal/gameEventHooks';
import { installQuestProgressHooks } from './questLogHooks';

const QUEST = '5d2495a886f77425cd51e403';

describe('quest progress hooks', () => {
  it('a quest completed in the log lands in the store after the stored records, verified', async () => {
    // The store module is not loaded yet: the hook loads it, and it hydrates from this envelope.
    localStorage.setItem('nox-knowledge-v1', JSON.stringify({ state: { records: { other: { status: 'active' } } }, version: 3 }));
    installQuestProgressHooks();
    gameEventHooks().confirmQuestFromLog(QUEST, 'completed');
    const { useKnowledgeProgress } = await import('./knowledgeProgressStore');
    await expect.poll(() => useKnowledgeProgress.getState().records[QUEST]?.status).toBe('completed');
    const records = useKnowledgeProgress.getState().records;
    expect(records[QUEST]?.completion).toMatchObject({ source: 'log', verification: 'verified' });
    expect(records.other?.status).toBe('active');
    expect(localStorage.getItem('nox-knowledge-v1')).toContain(QUEST);
  });
});
