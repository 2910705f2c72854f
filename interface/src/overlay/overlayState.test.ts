import { describe, expect, it } from 'vitest';
import { dashboardFigures, formatElapsed, modeFromEvent, modeFromHash, snapshotFromEvent, useOverlay } from './overlayState';

const snapshot = { elapsedSec: 3725, pmcKd: 1.666, lootValue: 1234567, raidCount: 4, survivalRate: 66.6, active: true };

describe('overlay modes', () => {
  it.each([
    ['#map', 'map'],
    ['#inventory', 'inventory'],
    ['#dashboard', 'dashboard'],
    ['', 'dashboard'],
    ['#MAP', 'dashboard'],
    ['#map?x', 'dashboard'],
  ])('fragment %j starts in %s', (hash, mode) => {
    expect(modeFromHash(hash)).toBe(mode);
  });

  it('takes the known modes from the core event and ignores the rest', () => {
    expect(modeFromEvent('map')).toBe('map');
    expect(modeFromEvent('dashboard')).toBe('dashboard');
    expect(modeFromEvent('settings')).toBeUndefined();
    expect(modeFromEvent(null)).toBeUndefined();
  });

  it('received frames switch to the inventory mode', () => {
    useOverlay.getState().setMode('map');
    useOverlay.getState().showLoot();
    expect(useOverlay.getState().mode).toBe('inventory');
  });
});

describe('dashboard figures', () => {
  it('formats the session as the bar shows it', () => {
    expect(dashboardFigures(snapshot)).toEqual({
      session: '01:02:05',
      raids: '4',
      survival: '67%',
      kd: '1.67',
      loot: '₽ 1\u00a0234\u00a0567',
      state: '● СЕССИЯ АКТИВНА',
      active: true,
    });
    expect(dashboardFigures({ ...snapshot, active: false, lootValue: 0 })).toMatchObject({
      state: 'СЕССИЯ ЗАВЕРШЕНА',
      loot: '₽ 0',
    });
  });

  it.each([
    ['en', '● SESSION ACTIVE', '₽ 1,234,567'],
    ['zh', '● 会话进行中', '₽ 1,234,567'],
  ] as const)('in %s, the state and the loot as that language writes them', (locale, state, loot) => {
    expect(dashboardFigures(snapshot, locale)).toMatchObject({ state, loot });
  });

  it.each([
    [0, '00:00:00'],
    [59, '00:00:59'],
    [3600, '01:00:00'],
    [360000 + 61, '100:01:01'],
    [-5, '00:00:00'],
  ])('%i seconds read %s', (seconds, text) => {
    expect(formatElapsed(seconds)).toBe(text);
  });

  it('accepts only complete snapshots', () => {
    expect(snapshotFromEvent({ ...snapshot, extra: 1 })).toEqual(snapshot);
    expect(snapshotFromEvent({ ...snapshot, active: 'yes' })).toBeUndefined();
    expect(snapshotFromEvent({ ...snapshot, pmcKd: undefined })).toBeUndefined();
    expect(snapshotFromEvent([snapshot])).toBeUndefined();
  });
});
