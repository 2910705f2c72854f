// @vitest-environment jsdom
// The map window's stored geometry and view, and the squad layer it draws.
import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_MAP, fitMapWindow, MAP_KEY, MAP_WINDOW_KEY, pointOnMap, readMapChoice, readMapWindow, steppedOpacity, writeMapWindow, zoomed } from './mapWindow';
import { livePings, routesOf, squadViewOf } from './squadLayer';

const page = { width: 1920, height: 1080 };

describe('map window storage', () => {
  beforeEach(() => localStorage.clear());

  it('starts from the defaults and reads back what it stored', () => {
    expect(readMapWindow(page)).toEqual({ x: 154, y: 82, width: 1240, height: 820, opacity: 0.85, pinned: false });
    const moved = { x: 300, y: 120, width: 700, height: 500, opacity: 0.5, pinned: true };
    writeMapWindow(moved);
    expect(readMapWindow(page)).toEqual(moved);
  });

  it('fits a stored window to a smaller page: never narrower than 420 nor lower than 300', () => {
    localStorage.setItem(MAP_WINDOW_KEY, JSON.stringify({ x: 900, y: 900, width: 2000, height: 2000, opacity: 3, pinned: 'yes' }));
    expect(readMapWindow({ width: 800, height: 600 })).toEqual({ x: 14, y: 72, width: 772, height: 514, opacity: 1, pinned: false });
    expect(fitMapWindow({ x: 0, y: 0, width: 100, height: 100, opacity: 0.1, pinned: false }, { width: 300, height: 200 })).toEqual({
      x: 14,
      y: 72,
      width: 420,
      height: 300,
      opacity: 0.25,
    pinned: false,
    });
  });

  it('a member that is not a finite number takes its default; an unreadable entry is all defaults', () => {
    localStorage.setItem(MAP_WINDOW_KEY, JSON.stringify({ x: null, y: 'a', width: 600, height: 400, opacity: 0.4 }));
    expect(readMapWindow(page)).toMatchObject({ x: 154, y: 82, width: 600, height: 400, opacity: 0.4 });
    localStorage.setItem(MAP_WINDOW_KEY, '{not json');
    expect(readMapWindow(page).width).toBe(1240);
  });

  it('keeps the chosen map, and Customs for an unknown one', () => {
    expect(readMapChoice()).toBe(DEFAULT_MAP);
    localStorage.setItem(MAP_KEY, 'Woods');
    expect(readMapChoice()).toBe('Woods');
    localStorage.setItem(MAP_KEY, 'Atlantis');
    expect(readMapChoice()).toBe('Customs');
  });
});

describe('map view', () => {
  it('zooms by 1.12 or 0.88 a notch within 0.35..5, opacity by 0.05 within 0.25..1', () => {
    expect(zoomed(1, -100)).toBeCloseTo(1.12);
    expect(zoomed(1, 100)).toBeCloseTo(0.88);
    expect(zoomed(4.9, -1)).toBe(5);
    expect(zoomed(0.36, 1)).toBe(0.35);
    expect(steppedOpacity(0.85, -1)).toBe(0.9);
    expect(steppedOpacity(0.27, 1)).toBe(0.25);
    expect(steppedOpacity(0.98, -1)).toBe(1);
  });

  it('puts a click in percent of the picture, clamped to it', () => {
    expect(pointOnMap({ x: 150, y: 100 }, { left: 100, top: 50, width: 200, height: 100 })).toEqual({ x: 25, y: 50 });
    expect(pointOnMap({ x: 0, y: 999 }, { left: 100, top: 50, width: 200, height: 100 })).toEqual({ x: 0, y: 100 });
  });
});

describe('squad layer', () => {
  const ping = (map: string, sentAt: number) => ({ map, x: 10, y: 20, ping_type: 'enemy', label: 'x', member_name: 'Bob', sent_at: sentAt });

  it('accepts a state only with lists of pings and routes', () => {
    expect(squadViewOf({ connected: true, lobbyId: 'L1', pings: {}, routes: [] })).toBeNull();
    expect(squadViewOf({ connected: true, lobbyId: 'L1', pings: [ping('Customs', 1), { x: 'a' }], routes: [{ map: 'Customs', points: [{ x: 1, y: 2 }] }] })).toMatchObject({
      connected: true,
      lobbyId: 'L1',
      pings: [{ map: 'Customs' }],
      routes: [{ points: [{ x: 1, y: 2 }] }],
    });
  });

  it('draws the map\'s pings of the last 300 seconds, the map named in any case and spacing', () => {
    const view = squadViewOf({ connected: true, lobbyId: 'L', pings: [ping(' customs ', 1000), ping('Customs', 699), ping('Woods', 1000)], routes: [{ map: 'CUSTOMS', points: [] }] });
    if (!view) throw new Error('state refused');
    expect(livePings(view, 'Customs', 1000).map((p) => p.sent_at)).toEqual([1000]);
    expect(livePings(view, 'Customs', 999)).toHaveLength(2);
    expect(routesOf(view, 'Customs')).toHaveLength(1);
  });
});
