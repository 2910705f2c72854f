import { describe, expect, it } from 'vitest';
import { blockersOf, CYCLE_ERROR_PREFIX, followUpsOf, questMap, questRelations } from './questGraph';
import { graphOf, objective, quest } from './testGraph';

const ids = (...list: string[]) => list.map((id) => quest(id));

describe('blockers and follow-ups', () => {
  //   a → c → e,  b → c,  d → e,  x → nowhere (edge to an unknown quest)
  const graph = graphOf(ids('a', 'b', 'c', 'd', 'e'), [['a', 'c'], ['b', 'c'], ['c', 'e'], ['d', 'e'], ['x', 'e'], ['e', 'zz']]);
  const relations = questRelations(graph);

  it.each([
    ['every unfinished ancestor, each after its parents', 'e', [], ['a', 'b', 'c', 'd']],
    ['completed quests and what only they lead through are skipped', 'e', ['c'], ['d']],
    ['a quest without parents has none', 'a', [], []],
  ])('%s', (_name, target, completed, expected) => {
    expect(blockersOf(target, relations, (id) => completed.includes(id))).toEqual(expected);
  });

  it('lists a shared ancestor once', () => {
    const diamond = questRelations(graphOf(ids('r', 'l', 'm', 't'), [['r', 'l'], ['r', 'm'], ['l', 't'], ['m', 't']]));
    expect(blockersOf('t', diamond, () => false)).toEqual(['r', 'l', 'm']);
  });

  it.each([
    ['a three-quest cycle', [['p', 'q'], ['q', 'r'], ['r', 'p']], 'p'],
    ['a quest that is its own parent', [['p', 'p']], 'p'],
  ])('stops on %s with the quest id', (_name, edges, start) => {
    const cyclic = questRelations(graphOf(ids('p', 'q', 'r'), edges as [string, string][]));
    expect(() => blockersOf(start, cyclic, () => false)).toThrow(new RegExp(`^${CYCLE_ERROR_PREFIX}[pqr]$`));
  });

  it('follow-ups walk breadth first and survive cycles', () => {
    expect(followUpsOf('a', relations)).toEqual(['c', 'e']);
    const cyclic = questRelations(graphOf(ids('p', 'q', 'r'), [['p', 'q'], ['q', 'r'], ['r', 'p']]));
    expect(followUpsOf('p', cyclic)).toEqual(['q', 'r']);
  });

  it('the quest map is its own, else the first objective map', () => {
    expect(questMap(quest('a', { map: 'Customs', objectives: [objective({ maps: ['Woods'] })] }))).toBe('Customs');
    expect(questMap(quest('a', { objectives: [objective(), objective({ maps: ['Woods', 'Lighthouse'] })] }))).toBe('Woods');
    expect(questMap(quest('a'))).toBeNull();
  });
});
