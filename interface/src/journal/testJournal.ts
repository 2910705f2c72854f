// Small builders for journal tests.

import type { JournalRaid, JournalSession, ProfileSnapshot } from './model';

export function raid(overrides: Partial<JournalRaid> = {}): JournalRaid {
  return {
    id: 'r1',
    map: 'Таможня',
    startedAt: '2026-01-01T12:00:00.000Z',
    durationSec: 1200,
    result: 'survived',
    pmcKills: 0,
    aiKills: 0,
    experience: 0,
    lootValue: 0,
    dataQuality: 'confirmed',
    ...overrides,
  };
}

export function profile(overrides: Partial<ProfileSnapshot> = {}): ProfileSnapshot {
  return { capturedAt: '2026-01-01T00:00:00.000Z', kd: 0, pmcKills: 0, deaths: 0, survivalRate: 0, level: 0, prestige: 0, ...overrides };
}

export function session(overrides: Partial<JournalSession> = {}): JournalSession {
  return {
    id: 's1',
    startedAt: '2026-01-01T10:00:00.000Z',
    endedAt: '2026-01-01T14:00:00.000Z',
    profileStart: profile(),
    profileStartQuality: 'unknown',
    raids: [],
    ...overrides,
  };
}
