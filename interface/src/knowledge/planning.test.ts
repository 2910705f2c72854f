import { describe, expect, it } from 'vitest';
import {
  craftCatalogue, craftEconomics, durationParts, itemPrice, observeItems, planningNeeds, setHideoutLevel, setPriceOverride, startCraft,
  toggleFavorite, type Craft, type PlanningFile,
} from './planning';
import { defaultPlanning, type Planning, type QuestProgress } from './progress';
import type { QuestNode } from './questGraph';

const craft = (id: string, extra: Partial<Craft> = {}): Craft => ({
  id,
  station_id: 'workbench',
  level: 1,
  duration_sec: 2000,
  required_items: [
    { item_id: 'bolts', count: 2, tool: false, quest_item: false },
    { item_id: 'pliers', count: 1, tool: true, quest_item: false },
  ],
  rewards: [{ item_id: 'toolset', count: 1 }],
  task_unlock: null,
  ...extra,
});

const file: PlanningFile = {
  schema_version: 1,
  generated_at: '2026-01-01T00:00:00Z',
  content_sha256: 'x',
  stations: [
    {
      id: 'workbench',
      names: { en: 'Workbench', ru: 'Верстак' },
      image_url: '',
      levels: [
        { level: 1, construction_time_sec: 0, items: [{ item_id: 'bolts', count: 4, found_in_raid: false }], station_requirements: [], trader_requirements: [], skill_requirements: [] },
        { level: 2, construction_time_sec: 3600, items: [{ item_id: 'wires', count: 3, found_in_raid: true }], station_requirements: [], trader_requirements: [], skill_requirements: [] },
      ],
    },
  ],
  items: {
    bolts: { names: { en: 'Bolts', ru: 'Болты' }, icon_url: null, flea_price: 10_000, best_trader_price: 12_000, best_trader_name: 'Mechanic' },
    wires: { names: { en: 'Wires' }, icon_url: null, flea_price: null, best_trader_price: 5000, best_trader_name: 'Therapist' },
    toolset: { names: { en: 'Toolset' }, icon_url: null, flea_price: 44_000, best_trader_price: null, best_trader_name: null },
    pliers: { names: { en: 'Pliers' }, icon_url: null, flea_price: 90_000, best_trader_price: null, best_trader_name: null },
  },
  crafts_by_mode: { regular: [craft('toolset-craft')], pve: [] },
};

const quest = (objective: Partial<QuestNode['objectives'][number]>): QuestNode => ({
  id: 'q1', name: 'Gunsmith', trader: 'Mechanic', map: null, min_player_level: null, experience: 0, prerequisites: [],
  objectives: [{
    id: 'o1', description: 'Hand over wires', maps: [], item_ids: ['wires'], required_count: 3, found_in_raid: true, optional: false,
    map_x_percent: null, map_y_percent: null, references: [{ id: 'wires', name: 'Wires', kind: 'item', icon_url: null }], ...objective,
  }],
});

const record = (status: QuestProgress['status'], current = 0, complete = false): QuestProgress => ({
  status, bookmarked: false, note: '', updatedAt: '', objectives: { o1: { current, required: 3, foundInRaid: 0, complete, updatedAt: '' } },
});

const needsOf = (planning: Planning, records: Record<string, QuestProgress> = {}, quests: QuestNode[] = []) =>
  planningNeeds({ file, mode: 'regular', locale: 'ru', planning, records, quests });

describe('needs against owned items', () => {
  it('an active objective asking for 3 with 1 handed over needs 2; marked complete it needs none', () => {
    const planning = setHideoutLevel(defaultPlanning(), 'workbench', 2);
    expect(needsOf(planning, { q1: record('active', 1) }, [quest({})])).toEqual([
      { itemId: 'wires', name: 'Wires', required: 2, foundInRaidRequired: 2, owned: 0, remaining: 2, sources: [{ kind: 'quest', context: 'Gunsmith', count: 2 }] },
    ]);
    expect(needsOf(planning, { q1: record('active', 1, true) }, [quest({})])).toEqual([]);
    expect(needsOf(planning, { q1: record('planned', 1) }, [quest({})])).toEqual([]);
  });

  it('sums quest, hideout and planned craft needs per item, ignores tools and sets them against owned counts', () => {
    const planning: Planning = { ...defaultPlanning(), plannedCrafts: ['toolset-craft', 'gone'], inventoryCounts: { bolts: 5, wires: 1 } };
    const needs = needsOf(planning, { q1: record('active') }, [quest({ references: [{ id: 'wires', name: 'Wires', kind: 'item', icon_url: null, count: 2 }] })]);
    // Equal remaining counts go by name: "Wires" (no Russian name) before "Болты".
    expect(needs.map(({ itemId, required, owned, remaining }) => [itemId, required, owned, remaining])).toEqual([
      ['wires', 2, 1, 1],
      ['bolts', 6, 5, 1],
    ]);
    expect(needs[1]?.sources).toEqual([
      { kind: 'craft', context: 'Toolset', count: 2 },
      { kind: 'hideout', context: 'Верстак 1', count: 4 },
    ]);
  });

  it('a station at level 0 needs its level 1 items; at its highest level it needs nothing', () => {
    expect(needsOf(defaultPlanning()).map((need) => [need.itemId, need.required])).toEqual([['bolts', 4]]);
    expect(needsOf(setHideoutLevel(defaultPlanning(), 'workbench', 2))).toEqual([]);
    expect(setHideoutLevel(defaultPlanning(), 'workbench', 12.7).hideoutLevels.workbench).toBe(10);
  });
});

describe('prices and crafts', () => {
  it('a craft of 2000 s turning inputs worth 36 600 into 44 000 makes 7 400, 13 320 an hour, tools not counted', () => {
    const prices: Record<string, number> = { bolts: 18_300, pliers: 90_000, toolset: 44_000 };
    expect(craftEconomics(craft('c'), (id) => prices[id] ?? 0)).toEqual({ input: 36_600, output: 44_000, profit: 7_400, perHour: 13_320 });
    expect(craftEconomics(craft('c', { duration_sec: 0 }), () => 1).perHour).toBe(0);
  });

  it('an override of 0 makes an item worth nothing; removing it brings back the larger market price, live first', () => {
    const live = new Map([['bolts', { flea: 15_000, trader: null }]]);
    let planning = setPriceOverride(defaultPlanning(), 'bolts', 0);
    expect(itemPrice('bolts', planning, file, live)).toBe(0);
    planning = setPriceOverride(planning, 'bolts', null);
    expect([itemPrice('bolts', planning, file, live), itemPrice('bolts', planning, file, new Map()), itemPrice('nothing', planning, file, live)]).toEqual([15_000, 12_000, 0]);
  });

  it('the catalogue matches station and item names and puts the best profit per hour first', () => {
    const crafts = [craft('a', { profit_per_hour: 5 }), craft('b'), craft('c', { profit_per_hour: 9 })];
    const describe = (c: Craft) => `Workbench ${c.id === 'b' ? 'Gas analyzer' : 'Toolset'}`;
    expect(craftCatalogue(crafts, '', describe).map((c) => c.id)).toEqual(['c', 'a', 'b']);
    expect(craftCatalogue(crafts, 'GAS', describe).map((c) => c.id)).toEqual(['b']);
  });

  it('durations round up to minutes, hours or days', () => {
    expect([59, 3599, 3601, 86_399, 86_401].map(durationParts)).toEqual([[1, 'min'], [60, 'min'], [2, 'h'], [24, 'h'], [2, 'd']]);
  });
});

describe('planning operations', () => {
  it('a timer for a craft longer than a year finishes after a year', () => {
    const start = Date.parse('2026-01-01T00:00:00Z');
    const planning = startCraft(defaultPlanning(), { craftId: 'c', stationId: 'w', name: 'x', durationSec: 31_536_001, inputCost: 1, outputValue: 2 }, 'id', start);
    expect(Date.parse(planning.activeCrafts[0]?.finishesAt ?? '') - start).toBe(31_536_000_000);
  });

  it('observing a count of 3 after 5 keeps 5, counts one more observation and keeps the last three sources', () => {
    let planning = observeItems(defaultPlanning(), [{ itemId: 'bolts', count: 5, source: 'stash' }], '2026-01-01T00:00:00Z');
    for (const source of ['overlay', 'panel', 'stash', 'trade']) planning = observeItems(planning, [{ itemId: 'bolts', count: 3, source }, { count: 2 }], '2026-01-02T00:00:00Z');
    expect(planning.seenItems).toEqual({
      bolts: { count: 5, observations: 5, firstSeenAt: '2026-01-01T00:00:00Z', lastSeenAt: '2026-01-02T00:00:00Z', sources: ['panel', 'stash', 'trade'] },
    });
  });

  it('favourites toggle and keep the last 500', () => {
    let planning = defaultPlanning();
    for (let i = 0; i < 501; i += 1) planning = toggleFavorite(planning, `item-${i}`);
    expect([planning.favorites.length, planning.favorites[0]]).toEqual([500, 'item-1']);
    expect(toggleFavorite(planning, 'item-1').favorites).not.toContain('item-1');
  });
});
