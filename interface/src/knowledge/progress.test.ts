import { describe, expect, it } from 'vitest';
import {
  completeQuestChain, confirmQuestFromLog, definitionHash, migrateKnowledge, NOTE_LIMIT, reconcileRecords, setNote,
  setObjectiveProgress, setStatus, toggleBookmark, updateProgression, defaultProgression,
  type QuestProgress,
} from './progress';
import type { QuestNode } from './questGraph';

const T0 = '2026-01-01T00:00:00.000Z';
const T1 = '2026-01-02T00:00:00.000Z';

function record(partial: Partial<QuestProgress> = {}): QuestProgress {
  return { status: 'planned', bookmarked: false, note: '', objectives: {}, updatedAt: T0, ...partial };
}

function node(id: string, objectives: [string | null, number | undefined][]): QuestNode {
  return {
    id, name: id, trader: 'Prapor', map: null, min_player_level: null, experience: 0, prerequisites: [],
    objectives: objectives.map(([oid, count]) => ({
      id: oid, description: '', maps: [], item_ids: [], required_count: count, found_in_raid: false, optional: false,
      map_x_percent: null, map_y_percent: null,
    })),
  };
}

describe('quest record operations', () => {
  it.each([
    ['setStatus completed is a pending manual completion', () => setStatus({}, 'q', 'completed', T1),
      { status: 'completed', completion: { source: 'manual', verification: 'pending' } }],
    ['setStatus away from completed drops the completion',
      () => setStatus({ q: record({ status: 'completed', completion: { source: 'log', verification: 'verified' } }) }, 'q', 'active', T1),
      { status: 'active', completion: undefined }],
    ['log start on an unknown quest creates an active record', () => confirmQuestFromLog({}, 'q', 'started', T1),
      { status: 'active', bookmarked: false, note: '', objectives: {} }],
    ['log completion is verified at once', () => confirmQuestFromLog({}, 'q', 'completed', T1),
      { status: 'completed', completion: { source: 'log', verification: 'verified', verifiedAt: T1 } }],
    ['log failure removes any completion',
      () => confirmQuestFromLog({ q: record({ status: 'completed', completion: { source: 'manual', verification: 'pending' } }) }, 'q', 'failed', T1),
      { status: 'failed', completion: undefined }],
    ['bookmark flips', () => toggleBookmark({ q: record({ bookmarked: true }) }, 'q', T1), { bookmarked: false }],
    ['a 1200-character note keeps its first 1000', () => setNote({}, 'q', 'n'.repeat(1200), T1), { note: 'n'.repeat(NOTE_LIMIT) }],
  ])('%s', (_name, run, expected) => {
    const result = run().q;
    const { completion, ...rest } = expected as Partial<QuestProgress>;
    expect(result).toMatchObject({ ...rest, updatedAt: T1 });
    if ('completion' in expected) expect(result?.completion).toEqual(completion);
  });

  it('refuses ids outside the stored form and leaves the records as they were', () => {
    const records = { q: record() };
    expect(setStatus(records, 'bad id/with space', 'active', T1)).toBe(records);
    expect(setStatus(records, 'x'.repeat(161), 'active', T1)).toBe(records);
  });

  it('completing a chain marks the prerequisites as dependencies of the target, at one time', () => {
    const records = completeQuestChain({ a: record({ note: 'kept' }) }, 't', ['a', 'b'], T1);
    expect(records.t).toMatchObject({ status: 'completed', completion: { source: 'manual', verification: 'pending' }, updatedAt: T1 });
    for (const id of ['a', 'b']) {
      expect(records[id]).toMatchObject({
        status: 'completed', updatedAt: T1, completion: { source: 'dependency', verification: 'pending', assumedBy: 't' },
      });
    }
    expect(records.a?.note).toBe('kept');
  });
});

describe('objective progress', () => {
  it.each([
    ['3 of 3 without an explicit complete is complete', {}, { current: 3, required: 3 }, { current: 3, required: 3, complete: true }],
    ['an explicit false keeps 3/3 incomplete', {}, { current: 3, required: 3, complete: false }, { complete: false, current: 3 }],
    ['defaults: required 1, nothing found', {}, { current: 0 }, { current: 0, required: 1, foundInRaid: 0, complete: false }],
    ['old values stay where nothing is given', { current: 2, required: 5, foundInRaid: 1 }, { current: 5 },
      { current: 5, required: 5, foundInRaid: 1, complete: true }],
    ['values are clamped to whole numbers', {}, { current: -4, required: 2_000_000.7, foundInRaid: 2.9 },
      { current: 0, required: 1_000_000, foundInRaid: 2, complete: false }],
    ['required 0 is never complete by count', {}, { current: 0, required: 0 }, { complete: false }],
  ])('%s', (_name, old, partial, expected) => {
    const start = { q: record({ objectives: { o: { current: 0, required: 1, foundInRaid: 0, complete: false, updatedAt: T0, ...old } } }) };
    const records = setObjectiveProgress(Object.keys(old).length ? start : {}, 'q', 'o', partial, T1);
    expect(records.q?.objectives.o).toMatchObject({ ...expected, updatedAt: T1 });
  });
});

describe('progression', () => {
  it('clamps the level and merges trader levels key by key', () => {
    const base = { ...defaultProgression(), traderLevels: { prapor: 2, skier: 1 } };
    const next = updateProgression(base, { level: 120.6, traderLevels: { skier: 3 } }, T1);
    expect(next).toMatchObject({ level: 79, traderLevels: { prapor: 2, skier: 3 }, updatedAt: T1 });
    expect(updateProgression(base, { level: -3 }, T1).level).toBe(0);
    expect(updateProgression(base, { gameMode: 'pve', wipeId: 'season-2' }, T1)).toMatchObject({ gameMode: 'pve', wipeId: 'season-2' });
    expect(updateProgression(base, { wipeId: 'bad wipe' }, T1).wipeId).toBe('season-1');
  });
});

describe('definition hash and reconciliation', () => {
  it.each([
    ['ids and counts', node('q1', [['o1', 2], ['o2', undefined]]), 'r7:q1:o1:2|o2:1'],
    ['an objective without id', node('q1', [[null, 3]]), 'r7:q1::3'],
    ['no objectives', node('q1', []), 'r7:q1:'],
  ])('%s', (_name, quest, expected) => {
    expect(definitionHash('r7', quest)).toBe(expected);
  });

  const graph = { revision: 'r2', nodes: [node('q1', [['o1', 2]])] };
  const objective = { current: 1, required: 2, foundInRaid: 0, complete: false, updatedAt: T0 };

  it('drops progress of vanished objectives, stamps the definition, marks removed quests', () => {
    const records = reconcileRecords(
      {
        q1: record({ objectives: { o1: objective, gone: objective } }),
        left: record(),
        leftKnown: record({ definitionHash: 'r1:leftKnown:' }),
      },
      graph,
    );
    expect(Object.keys(records.q1?.objectives ?? {})).toEqual(['o1']);
    expect(records.q1?.definitionHash).toBe('r2:q1:o1:2');
    expect(records.left?.definitionHash).toBe('removed');
    expect(records.leftKnown?.definitionHash).toBe('r1:leftKnown:');
  });
});

describe('migration of older stored versions', () => {
  it('fills defaults under every stored member', () => {
    const migrated = migrateKnowledge(
      { records: { q: { status: 'active', note: 'x' } }, progression: { level: 12 }, planning: { favorites: ['i'] } },
      T1,
    );
    expect(migrated.records.q).toEqual({ status: 'active', bookmarked: false, note: 'x', objectives: {}, updatedAt: T1 });
    expect(migrated.contentRevision).toBeNull();
    expect(migrated.progression).toMatchObject({ level: 12, gameMode: 'regular', wipeId: 'season-1', tourMapStage: 0 });
    expect(migrated.planning).toMatchObject({ favorites: ['i'], hideoutLevels: {}, activeCrafts: [] });
  });

  it.each([[null], ['text'], [{ records: 'broken' }]])('turns %j into an empty state', (stored) => {
    const migrated = migrateKnowledge(stored, T1);
    expect(migrated.records).toEqual({});
    expect(migrated.progression.level).toBe(1);
  });
});
