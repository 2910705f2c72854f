import { describe, expect, it } from 'vitest';
import { defaultProgression, type QuestProgress } from './progress';
import { EMPTY_FILTERS, effectiveStatus, filterQuests, indexQuests, mapsOf, tradersOf, type QuestFilters } from './questList';
import { graphOf, objective, quest } from './testGraph';

const graph = graphOf([
  quest('a', { name: 'Дебют', trader: 'Prapor', map: 'Customs', min_player_level: 10 }),
  quest('b', { name: 'Shortage', trader: 'Therapist', map: 'Interchange', min_player_level: null, objectives: [objective({ description: 'Find Salewa in Interchange', maps: ['Woods'] })] }),
  quest('c', { name: 'Gunsmith', trader: 'Mechanic', map: null, min_player_level: 40 }),
  quest('d', { name: 'Sanitary', trader: 'Therapist', map: 'Interchange', min_player_level: 20 }),
]);
const record = (partial: Partial<QuestProgress>): QuestProgress => ({ status: 'planned', bookmarked: false, note: '', objectives: {}, updatedAt: '', ...partial });
const records = { b: record({ status: 'active', bookmarked: true }), d: record({ status: 'completed' }) };
const quests = indexQuests(graph, { progression: defaultProgression(), records });

describe('quest list filters', () => {
  it.each<[string, Partial<QuestFilters>, string[]]>([
    ['no filter lists all in graph order', {}, ['a', 'b', 'c', 'd']],
    ['search is case-insensitive over name, trader and objectives', { search: 'SALEWA' }, ['b']],
    ['search in Cyrillic ignores case', { search: 'дЕБЮТ' }, ['a']],
    ['search matches the trader', { search: 'mechanic' }, ['c']],
    ['trader', { trader: 'Therapist' }, ['b', 'd']],
    ['map matches objective maps too', { map: 'Woods' }, ['b']],
    ['"Up to 15" lists quests without a level', { maxLevel: 15 }, ['a', 'b']],
    ['bookmarks', { status: 'bookmarks' }, ['b']],
    ['in progress', { status: 'active' }, ['b']],
    ['completed', { status: 'completed' }, ['d']],
    // Prapor (stage 3) and Mechanic (stage 2) are locked by the season at the start.
    ['planned counts locked quests out', { status: 'planned' }, []],
    ['filters combine', { trader: 'Therapist', maxLevel: 15 }, ['b']],
  ])('%s', (_name, filters, expected) => {
    expect(filterQuests(quests, { ...EMPTY_FILTERS, ...filters }, records).map((q) => q.node.id)).toEqual(expected);
  });

  it('counts a season-locked quest by the status the log or the player gave it', () => {
    const verified = record({ status: 'completed', completion: { source: 'log', verification: 'verified', verifiedAt: '2024-05-13T16:01:02.000Z' } });
    const given = { ...records, a: verified, c: record({ status: 'active' }) };
    expect(filterQuests(quests, { ...EMPTY_FILTERS, status: 'completed' }, given).map((q) => q.node.id)).toEqual(['a', 'd']);
    expect(filterQuests(quests, { ...EMPTY_FILTERS, status: 'active' }, given).map((q) => q.node.id)).toEqual(['b', 'c']);
  });

  it.each<[string, boolean, QuestProgress | undefined, string]>([
    ['locked without a record', false, undefined, 'locked'],
    ['locked while planned', false, record({ status: 'planned' }), 'locked'],
    ['completed by the log', false, record({ status: 'completed' }), 'completed'],
    ['set by hand', false, record({ status: 'failed' }), 'failed'],
    ['available without a record', true, undefined, 'planned'],
    ['available and ready', true, record({ status: 'ready' }), 'ready'],
  ])('effective status: %s', (_case, available, progress, status) => {
    expect(effectiveStatus(available, progress)).toBe(status);
  });

  it('stops at the list limit', () => {
    expect(filterQuests(quests, EMPTY_FILTERS, records, 2)).toHaveLength(2);
  });

  it('offers sorted traders and maps', () => {
    expect(tradersOf(graph)).toEqual(['Mechanic', 'Prapor', 'Therapist']);
    expect(mapsOf(graph)).toEqual(['Customs', 'Interchange', 'Woods']);
  });
});
