// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import type { QuestNode } from '../knowledge/questGraph';
import { briefingChecklist, inventoryDecisions, itemsToBring, locationDangers, mapBriefing, nextQuests, operationsEvents, qualityCounts, type EventInputs, type OperationsEvent } from './figures';
import { raiseUnread } from './systemNotifications';
import { adminUrlOf } from '../shell/config';
import { loadOperationsFile, UNSUPPORTED_OPERATIONS, type OperationsMap, type Patch } from './operationsLoad';
import { relevantChanges } from './OperationsTabs';
import { emptyOperations, goalProgress, perksOverBudget, saveGoal, setWatch } from './operationsState';
import { useOperations } from './operationsStore';

const node = (id: string, extra: Partial<QuestNode> = {}): QuestNode => ({
  id, name: id, trader: 'Prapor', map: null, min_player_level: null, experience: 0, prerequisites: [], objectives: [], ...extra,
});
const objective = (required: number, itemIds: string[] = []): QuestNode['objectives'][number] => ({
  id: 'o', description: '', maps: [], item_ids: itemIds, required_count: required, found_in_raid: false, optional: false,
  map_x_percent: null, map_y_percent: null,
});
const record = (status: 'active' | 'completed' | 'planned', bookmarked = false) => ({ status, bookmarked, note: '', objectives: {}, updatedAt: '' });

beforeEach(() => localStorage.clear());

describe('raid briefing', () => {
  const onMap = (maps: string[], required: number, itemIds: string[], description = '') => ({ ...objective(required, itemIds), maps, description });
  const nodes = [
    node('chosen', { map: 'Customs', objectives: [onMap(['Customs'], 2, ['salewa']), onMap(['Woods'], 5, ['salewa']), onMap([], 1, ['salewa', 'gpu'])] }),
    node('activeHere', { map: 'Customs', objectives: [onMap([], 3, ['gpu'], 'Kill 5 Scavs')] }),
    node('activeElsewhere', { map: 'Woods', objectives: [onMap([], 1, ['gpu'], 'Find the stash')] }),
    node('idleHere', { map: 'Customs', objectives: [onMap([], 1, [], 'Survive the raid')] }),
  ];
  const records = { activeHere: record('active'), activeElsewhere: record('planned') };

  it('lists chosen quests and, with a map, those in play on it, and sums the items to bring from objectives on that map', () => {
    expect(briefingChecklist(nodes, records, ['chosen'], '').map((quest) => quest.id)).toEqual(['chosen']);
    const customs = briefingChecklist(nodes, records, ['chosen', 'activeElsewhere'], 'Customs');
    expect(customs.map((quest) => quest.id)).toEqual(['chosen', 'activeHere']);
    expect([...itemsToBring(customs, 'Customs')]).toEqual([['salewa', 3], ['gpu', 4]]);
    expect(locationDangers(nodes, 'Customs')).toEqual(['Kill 5 Scavs', 'Survive the raid']);
  });
});

describe('operations store', () => {
  it('a 31st selected quest drops the oldest, a new map clears the extract, read marks persist once', async () => {
    const store = useOperations.getState();
    for (let i = 0; i < 31; i += 1) store.toggleQuest(`q${i}`);
    store.setExtract('ZB-1011');
    store.setMap('customs');
    store.markRead('price:a:below:1');
    store.markAllRead(['price:a:below:1', 'patch:7']);
    const state = useOperations.getState();
    expect([state.selectedQuestIds.length, state.selectedQuestIds[0], state.selectedExtract, state.readNotifications]).toEqual([
      30, 'q1', '', ['price:a:below:1', 'patch:7'],
    ]);
    useOperations.getState().toggleQuest('q5');
    expect(useOperations.getState().selectedQuestIds).not.toContain('q5');
  });

  it('watches are one per item, goals clamp, season points floor and perks are weighed against them', () => {
    let ops = setWatch(emptyOperations(), { itemId: 'a', threshold: 10_000.7, direction: 'below' });
    ops = setWatch(ops, { itemId: 'a', threshold: 20_000, direction: 'above' });
    expect(ops.watches).toEqual([{ itemId: 'a', threshold: 20_000, direction: 'above' }]);
    ops = saveGoal(ops, { id: 'g', title: 'Kappa', target: 0, current: 5, updatedAt: '' });
    ops = saveGoal(ops, { id: 'h', title: 'Lvl', target: 10, current: 5, updatedAt: '' });
    expect(ops.seasonGoals.map((goal) => [goal.target, goal.current])).toEqual([[1, 1], [10, 5]]);
    expect(goalProgress(ops.seasonGoals)).toEqual({ reached: 1, percent: 75 });
    expect([perksOverBudget({ seasonPerks: ['kappa'], seasonXp: 11 }), perksOverBudget({ seasonPerks: ['kappa', 'lucky'], seasonXp: 13 })]).toEqual([true, false]);
  });
});

describe('figures', () => {
  it('a bookmarked quest with 3 follow-ups, 12 000 experience and 25 items scores 430 and needs 3 raids', () => {
    const quest = node('main', { experience: 12_000, objectives: [objective(20), objective(5)] });
    const graph = {
      nodes: [quest, node('a', { prerequisites: ['main'] }), node('b', { prerequisites: ['main'] }), node('c', { prerequisites: ['main'] }), node('low', { min_player_level: 30 })],
      edges: ['a', 'b', 'c'].map((target) => ({ source: 'main', target })),
    };
    const next = nextQuests(graph, { main: record('active', true) }, 10, () => true);
    expect(next.map(({ node: n, unlocks, raids, score }) => [n.id, unlocks, raids, score])).toEqual([['main', 3, 3, 430]]);
    expect(nextQuests(graph, { main: record('completed') }, 10, (n) => n.id !== 'b').map((entry) => entry.node.id)).toEqual(['a', 'c']);
  });

  it('owned 5 of 3 is kept, 1 of 3 is collected with 2 remaining, 2 of nothing is sold', () => {
    const quests = [node('q', { objectives: [objective(3, ['keep']), objective(3, ['collect'])] })];
    const rows = inventoryDecisions(quests, { q: record('planned') }, { favorites: ['fav'], inventoryCounts: { keep: 5, collect: 1, sell: 2 } }, [{ itemId: 'collect', count: 1, reason: 'Workbench lv. 2' }], 'Favourite');
    expect(rows.map(({ itemId, decision, remaining, reasons }) => [itemId, decision, remaining, reasons])).toEqual([
      ['collect', 'collect', 3, ['q', 'Workbench lv. 2']],
      ['keep', 'keep', 0, ['q']],
      ['fav', 'sell', 0, ['Favourite']],
      ['sell', 'sell', 0, []],
    ]);
  });

  it('a watch below 10 000 fires at 10 000; crafts, patches and graph changes raise events only on channels that are on', () => {
    const inputs: EventInputs = {
      ops: { ...emptyOperations(), watches: [{ itemId: 'gpu', threshold: 10_000, direction: 'below' }, { itemId: 'gpu', threshold: 10_001, direction: 'above' }], lastPatchId: 3, lastGraphRevision: 'r1' },
      activeCrafts: [{ id: 'c1', craftId: 'x', stationId: 'w', name: 'Toolset', durationSec: 1, inputCost: 0, outputValue: 0, startedAt: '', finishesAt: '2026-01-01T00:00:00Z' }],
      price: () => 10_000,
      itemName: (id) => id.toUpperCase(),
      newestPatch: { id: 4, version: '0.16.1', changeCount: 12, relevant: 2 },
      graphRevision: 'r2',
      nowMs: Date.parse('2026-01-01T00:00:00Z'),
      texts: { craftDone: 'Craft done', priceReached: 'Price reached', patch: 'Patch', patchBody: ' changes; yours: ', graphUpdated: 'Graph updated', revision: 'Revision' },
      formatAmount: String,
    };
    expect(operationsEvents(inputs).map(({ id, title, body }) => [id, title, body])).toEqual([
      ['craft:c1', 'Craft done', 'Toolset'],
      ['price:gpu:below:10000', 'Price reached', 'GPU: ₽ 10000'],
      ['patch:4', 'Patch 0.16.1', '12 changes; yours: 2'],
      ['graph:r2', 'Graph updated', 'Revision r2'],
    ]);
    const quiet = { ...inputs, ops: { ...inputs.ops, alertPreferences: { crafts: false, prices: true, patches: false, system: false } } };
    expect(operationsEvents(quiet).map((event) => event.channel)).toEqual(['prices']);
  });

  it('counts what the data lacks', () => {
    const graph = { nodes: [node('a', { verification_status: 'partial', objectives: [{ ...objective(1), id: null }] }), node('b', { min_player_level: 5 })] };
    const item = { id: 'i', name: 'i', icon_url: null, width: 1, height: 1, avg_24h_price: null, flea_price: null, best_trader_price: null, best_trader_name: null };
    expect(qualityCounts(graph, [item, { ...item, icon_url: 'x', flea_price: 5 }], 2)).toEqual({
      quests: 2, items: 2, partial: 1, noLevel: 1, objectivesWithoutId: 1, itemsWithoutIcon: 1, itemsWithoutPrice: 1, withheldPatches: 2,
    });
  });
});

describe('raid briefing and system notifications', () => {
  const customs: OperationsMap = {
    id: 'm1', normalized_name: 'customs', names: { en: 'Customs', ru: 'Таможня' }, raid_duration_min: 35, players: '10-12',
    extracts: [
      { name_key: 'zb-013', names: { en: 'ZB-013', ru: 'ЗБ-013' }, faction: 'pmc', requires_power: true },
      { name_key: 'crossroads', names: { en: 'Crossroads' }, faction: 'shared', requires_power: false },
    ],
    bosses: ['a', 'b', 'c', 'd', 'e', 'f'].map((id, i) => ({ id, chance: (i + 1) / 10 })),
    hazards: Array.from({ length: 9 }, (_, i) => ({ type: 'minefield', name: `mines ${i}` })),
  };

  it('finds a quest map by any of its names and gives localised extracts, the five likeliest bosses and eight hazards', () => {
    const briefing = mapBriefing([customs], 'Таможня', 'ru');
    expect(briefing?.map.raid_duration_min).toBe(35);
    expect(briefing?.extracts.map((extract) => [extract.name, extract.power])).toEqual([['ЗБ-013', true], ['Crossroads', false]]);
    expect(briefing?.bosses.map((boss) => boss.id)).toEqual(['f', 'e', 'd', 'c', 'b']);
    expect(briefing?.hazards).toHaveLength(8);
    expect(mapBriefing([customs], 'CUSTOMS', 'zh')?.extracts.map((extract) => extract.name)).toEqual(['ZB-013', 'Crossroads']);
    expect(mapBriefing([customs], 'Woods', 'en')).toBeNull();
  });

  it('raises each unread event once per view opening and never a read one', () => {
    const event = (id: string): OperationsEvent => ({ id, channel: 'prices', title: `t ${id}`, body: `b ${id}` });
    const shown: string[] = [];
    const raised = new Set<string>();
    raiseUnread([event('a'), event('b')], ['b'], raised, (e) => shown.push(e.id));
    raiseUnread([event('a'), event('c')], [], raised, (e) => shown.push(e.id));
    expect(shown).toEqual(['a', 'c']);
    raiseUnread([event('a')], [], new Set(), (e) => shown.push(e.id));
    expect(shown).toEqual(['a', 'c', 'a']);
  });

  it('the administration page lies beside the service address unless set', () => {
    expect(adminUrlOf('https://api.example.org/')).toBe('https://api.example.org/admin');
    expect(adminUrlOf('http://127.0.0.1:8787')).toBe('http://127.0.0.1:8787/admin');
  });
});

describe('operations data file', () => {
  const answer = (status: number, body: unknown) => (() => Promise.resolve(new Response(JSON.stringify(body), { status }))) as typeof fetch;

  it('a missing file, a failed answer or another schema fails the load with its reason', async () => {
    const signal = new AbortController().signal;
    await expect(loadOperationsFile(answer(404, {}), signal)).rejects.toThrow('HTTP 404');
    await expect(loadOperationsFile(answer(500, {}), signal)).rejects.toThrow('HTTP 500');
    await expect(loadOperationsFile(answer(200, { schema_version: 2 }), signal)).rejects.toThrow(UNSUPPORTED_OPERATIONS);
    await expect(loadOperationsFile(answer(200, { schema_version: 1, patches: [] }), signal)).resolves.toMatchObject({ patches: [] });
  });

  it('a change is relevant when a term occurs in a changed list, not only in plain values', () => {
    const change = (property: string, old: unknown, value: unknown): Patch['changes'][number] => ({ file: 'crafts', category: 'crafts', entity: 'c1', property, kind: 'changed', old, new: value });
    const patch: Patch = {
      id: 2, version: '1.2', published_at: 0, change_count: 2, source_url: '', categories: { crafts: 2 },
      changes: [change('required', [{ item_id: 'bolts-id', count: 1 }], [{ item_id: 'bolts-id', count: 2 }]), change('level', 1, 2)],
    };
    expect(relevantChanges(patch, ['bolts-id']).map((c) => c.property)).toEqual(['required']);
    expect(relevantChanges(patch, ['object'])).toEqual([]);
  });
});
