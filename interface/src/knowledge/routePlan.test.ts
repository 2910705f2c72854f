import { describe, expect, it } from 'vitest';
import { addWaypoint, MAX_WAYPOINTS_PER_MAP, removeWaypoint, waypointsOf, type Waypoint } from './routePlan';

function build(maps: string[]): Waypoint[] {
  let list: Waypoint[] = [];
  maps.forEach((map, i) => {
    list = addWaypoint(list, { map, xPercent: i, yPercent: i, label: `p${i}` }, `id${i}`) ?? [];
  });
  return list;
}

describe('route plan', () => {
  it('numbers waypoints per map in the order they were added', () => {
    const list = build(['A', 'B', 'A', 'A', 'B']);
    expect(list.map((w) => `${w.map}${w.order}`)).toEqual(['A0', 'B0', 'A1', 'A2', 'B1']);
  });

  it('refuses the 21st waypoint of a map but not of another map', () => {
    const full = build(Array(MAX_WAYPOINTS_PER_MAP).fill('A'));
    expect(addWaypoint(full, { map: 'A', xPercent: 1, yPercent: 1, label: 'x' }, 'n')).toBeNull();
    expect(addWaypoint(full, { map: 'B', xPercent: 1, yPercent: 1, label: 'x' }, 'n')).toHaveLength(21);
  });

  it('removing the 3rd of 5 renumbers that map only', () => {
    const list = build(['A', 'B', 'A', 'A', 'B', 'A', 'A']);
    const third = waypointsOf(list, 'A')[2];
    const next = removeWaypoint(list, third?.id ?? '');
    expect(waypointsOf(next, 'A').map((w) => [w.label, w.order])).toEqual([['p0', 0], ['p2', 1], ['p5', 2], ['p6', 3]]);
    expect(waypointsOf(next, 'B')).toEqual(waypointsOf(list, 'B'));
  });

  it('clamps positions into the picture and refuses empty labels', () => {
    const [added] = addWaypoint([], { map: 'A', xPercent: 140, yPercent: -3, label: 'l' }, 'i') ?? [];
    expect([added?.xPercent, added?.yPercent]).toEqual([100, 0]);
    expect(addWaypoint([], { map: 'A', xPercent: 1, yPercent: 1, label: '' }, 'i')).toBeNull();
  });
});
