import { describe, expect, it } from 'vitest';
import { readOverlayCommand } from './squadOverlayLink';
import { addManualNeed, questNeeds } from './squadNeeds';
import { readPosition } from './squadPosition';
import { createSquadRoom } from './squadStore';
import type { QuestGraph } from '../knowledge/questGraph';
import type { QuestProgress } from '../knowledge/progress';

function roomAt(clock: { now: number }) {
  return createSquadRoom({ nowSeconds: () => clock.now });
}

const ping = (member: string, x: number, sentAt: number, map = 'Customs') =>
  JSON.stringify({ type: 'ping', map, x, y: 10, ping_type: 'enemy', label: 'Dorms', source: 'manual', member_id: member, member_name: member, sent_at: sentAt });

describe('squad room state', () => {
  it('keeps the last 80 pings and none 300 seconds old', () => {
    const clock = { now: 1000 };
    const room = roomAt(clock);
    for (let i = 0; i < 81; i += 1) room.getState().receive(ping('ann', i, 1000));
    const pings = room.getState().pings;
    expect(pings).toHaveLength(80);
    expect(pings[0]?.x).toBe(1);
    expect(room.getState().activity).toHaveLength(30);
    expect(room.getState().activity[0]?.detail).toBe('Dorms');

    clock.now = 1301;
    room.getState().receive(ping('bo', 50, 1301));
    expect(room.getState().pings.map((p) => p.member_id)).toEqual(['bo']);
  });

  it('a route replaces only its own map, presence routes replace them all', () => {
    const room = roomAt({ now: 0 });
    const route = (map: string, x: number) => JSON.stringify({ type: 'route', map, points: [{ x, y: 1 }, { x: 2, y: 2 }], source: 'manual' });
    room.getState().receive(route('Customs', 1));
    room.getState().receive(route('Woods', 5));
    room.getState().receive(route('Customs', 9));
    expect(room.getState().routes.map((r) => [r.map, r.points[0]?.x])).toEqual([['Woods', 5], ['Customs', 9]]);

    room.getState().receive(JSON.stringify({ type: 'presence', members: [{ id: 'a', name: 'Ann', host: true }], route: [] }));
    expect(room.getState().routes).toEqual([]);
    expect(room.getState().members).toEqual([{ id: 'a', name: 'Ann', host: true }]);
  });

  it('keeps each member’s progress and needs, and ignores what it cannot read', () => {
    const room = roomAt({ now: 0 });
    const receive = room.getState().receive;
    receive(JSON.stringify({ type: 'welcome', self_id: 'me', expires_at: 99 }));
    receive(JSON.stringify({ type: 'progress', member_id: 'bo', quests: { q1: 'active', q2: 'completed' } }));
    receive(JSON.stringify({ type: 'needs', member_id: 'bo', items: [{ id: 'n', name: 'Bolts', quantity: 2, source: 'hideout', context: '' }] }));
    receive(JSON.stringify({ type: 'item', member_name: 'Bo', item_name: 'Salewa', item_state: 'found' }));
    receive(JSON.stringify({ type: 'error', code: 'rate_limited' }));
    for (const junk of ['nope', '[]', JSON.stringify({ type: 'ping', map: 'Customs', x: 'a', y: 1, ping_type: 'enemy' })]) receive(junk);
    const state = room.getState();
    expect(state.selfId).toBe('me');
    expect(state.expiresAt).toBe(99);
    expect(state.progressByMember.bo).toEqual({ q1: 'active', q2: 'completed' });
    expect(state.needsByMember.bo?.[0]?.name).toBe('Bolts');
    expect(state.activity.map((entry) => [entry.kind, entry.what, entry.detail])).toEqual([['item', 'found', 'Salewa']]);
    expect(state.error).toBe('rate_limited');
    expect(state.pings).toEqual([]);
  });
});

describe('overlay commands', () => {
  it.each([
    [{ type: 'request-state' }, 'request-state'],
    [{ type: 'send-ping', ping: { map: 'Woods', x: 10, y: 20, ping_type: 'loot' } }, 'send-ping'],
    [{ type: 'send-ping', ping: { map: 'Woods', x: 10, y: 20, ping_type: 'alert' } }, null],
    [{ type: 'send-ping', ping: { map: 'Woods', x: '10', y: 20, ping_type: 'loot' } }, null],
    [{ type: 'send-ping', ping: { map: 'Woods', x: Number.NaN, y: 20, ping_type: 'loot' } }, null],
    [{ type: 'send-ping', ping: { map: 3, x: 1, y: 20, ping_type: 'loot' } }, null],
    ['send-ping', null],
  ])('%j → %s', (command, expected) => {
    const read = readOverlayCommand(command);
    expect(read?.type ?? null).toBe(expected);
    if (read?.type === 'send-ping') expect(read.ping.source).toBe('manual');
  });
});

describe('shared needs', () => {
  it('merges a manual need by name, source and context', () => {
    let needs = addManualNeed([], 'Bolts', 'hideout', 'a');
    needs = addManualNeed(needs, 'bolts ', 'hideout', 'b');
    needs = addManualNeed(needs, 'Bolts', 'bookmark', 'c');
    expect(needs.map((n) => [n.id, n.quantity, n.source, n.context])).toEqual([
      ['a', 2, 'hideout', 'Active construction'],
      ['c', 1, 'bookmark', 'Personal bookmark'],
    ]);
  });

  it('counts what active quests still need', () => {
    const objective = (id: string, count: number | undefined, required?: number) => ({
      id, description: '', maps: [], item_ids: [], found_in_raid: false, optional: false, map_x_percent: null, map_y_percent: null,
      ...(required === undefined ? {} : { required_count: required }),
      references: [{ id: `item-${id}`, name: `Item ${id}`, kind: 'item' as const, icon_url: null, ...(count === undefined ? {} : { count }) }],
    });
    const graph = {
      nodes: [
        { id: 'q1', name: 'Delivery', objectives: [objective('o1', 3), objective('o2', undefined, 5), objective('o3', 2)] },
        { id: 'q2', name: 'Later', objectives: [objective('o4', 1)] },
      ],
    } as unknown as QuestGraph;
    const progress = (current: number, complete = false) => ({ current, required: 0, foundInRaid: 0, complete, updatedAt: '' });
    const records = {
      q1: { status: 'active', objectives: { o1: progress(1), o3: progress(0, true) } },
      q2: { status: 'planned', objectives: {} },
    } as unknown as Record<string, QuestProgress>;
    expect(questNeeds(graph, records).map((n) => [n.id, n.quantity, n.context])).toEqual([
      ['q1:item-o1', 2, 'Delivery'],
      ['q1:item-o2', 5, 'Delivery'],
    ]);
  });
});

describe('position from a screenshot’s text', () => {
  const calibrations = [{ map: 'Woods', minX: -500, maxX: 500, minY: -400, maxY: 400 }];
  it.each([
    ['nox pos map: Customs x% = 41,5 y%:63', { map: 'Customs', x: 41.5, y: 63, confidence: 100 }],
    ['NOX POS MAP=Customs X%=141 Y%=63', null],
    ['LOCATION: Woods   X: 0; Y = 200', { map: 'Woods', x: 50, y: 75, confidence: 90 }],
    ['LOCATION: Shoreline X: 0 Y: 0', null],
    ['MAP: Woods X: 900 Y: 0', null],
  ])('%s', (text, expected) => {
    expect(readPosition(text, calibrations)).toEqual(expected);
  });
});
