import { describe, expect, it } from 'vitest';
import { EMPTY_JOURNAL, formatDuration, SESSION_RAID_LIMIT, summarizeRaids, type JournalState } from './model';
import * as ops from './operations';
import { profile, raid, session } from './testJournal';

const NOW = Date.parse('2026-02-01T09:00:00.000Z');

describe('sessions', () => {
  it('starts one session at a time with a zero profile of unknown quality', () => {
    const started = ops.startSession(EMPTY_JOURNAL, NOW, 'a');
    expect(started.activeSession).toEqual({
      id: 'a',
      startedAt: '2026-02-01T09:00:00.000Z',
      profileStart: profile({ capturedAt: '2026-02-01T09:00:00.000Z' }),
      profileStartQuality: 'unknown',
      raids: [],
    });
    expect(ops.startSession(started, NOW + 1000, 'b')).toBe(started);
  });

  it('ends the active session into the front of the history and drops nothing itself', () => {
    const history = Array.from({ length: 100 }, (_, i) => session({ id: `old${i}` }));
    const state: JournalState = { ...EMPTY_JOURNAL, activeSession: session({ id: 'new', endedAt: undefined }), history };
    const ended = ops.endSession(state, NOW);
    expect(ended.activeSession).toBeNull();
    expect(ended.history).toHaveLength(101);
    expect(ended.history[0]).toMatchObject({ id: 'new', endedAt: '2026-02-01T09:00:00.000Z' });
    expect(ended.history.at(-1)?.id).toBe('old99');
    expect(ops.oldestOverLimit(ended)).toBe(0);
    expect(ops.endSession(ended, NOW)).toBe(ended);
  });

  it('names the oldest sessions beyond what import accepts, and drops exactly those', () => {
    const history = Array.from({ length: 502 }, (_, i) => session({ id: `s${i}` }));
    const state: JournalState = { ...EMPTY_JOURNAL, history };
    expect(ops.oldestOverLimit(state)).toBe(2);
    const kept = ops.dropOldestSessions(state, 2).history;
    expect([kept.length, kept.at(-1)?.id]).toEqual([500, 's499']);
    expect(ops.dropOldestSessions(state, 0)).toBe(state);
  });

  it('names the oldest sessions the stored journal cannot hold within the size limit', () => {
    const sized = (id: string) => session({ id, raids: [raid({ id: `${id}-r`, killer: 'ж'.repeat(1000) })] });
    const state: JournalState = { ...EMPTY_JOURNAL, history: [sized('new'), sized('mid'), sized('old')] };
    const bytes = ops.storedJournalBytes(state);
    // Cyrillic letters take two bytes each: the limit counts bytes, not characters.
    expect(bytes).toBeGreaterThan(6000);
    expect(ops.oldestOverLimit(state, bytes)).toBe(0);
    expect(ops.oldestOverLimit(state, bytes - 1)).toBe(1);
    expect(ops.storedJournalBytes(ops.dropOldestSessions(state, 1))).toBeLessThan(bytes - 2000);
    expect(ops.oldestOverLimit(state, 4000)).toBe(2);
  });

  it.each([
    ['unknown start quality gives no end profile', 'unknown' as const, undefined],
    ['a manual start profile is carried through the raids', 'manual' as const, { deaths: 11, kd: 2.64, pmcKills: 41 }],
    ['an older record without quality is estimated too', undefined, { deaths: 11, kd: 2.64, pmcKills: 41 }],
  ])('%s', (_, quality, expected) => {
    const active = session({
      endedAt: undefined,
      profileStart: profile({ kd: 2.5, deaths: 10, pmcKills: 40, survivalRate: 55, level: 30, prestige: 1 }),
      profileStartQuality: quality,
      raids: [raid({ result: 'killed', pmcKills: 1, aiKills: 3 })],
    });
    if (quality === undefined) delete active.profileStartQuality;
    const ended = ops.endSession({ ...EMPTY_JOURNAL, activeSession: active }, NOW).history[0];
    if (!expected) {
      expect(ended).not.toHaveProperty('profileEnd');
      expect(ended).not.toHaveProperty('profileEndQuality');
      return;
    }
    expect(ended?.profileEnd).toEqual({ capturedAt: '2026-02-01T09:00:00.000Z', survivalRate: 55, level: 30, prestige: 1, ...expected });
    expect(ended?.profileEndQuality).toBe('estimated');
  });

  it('counts the kill total itself as K/D when there were never deaths', () => {
    const active = session({ endedAt: undefined, profileStartQuality: 'manual', raids: [raid({ pmcKills: 2, aiKills: 1 })] });
    expect(ops.estimateProfileEnd(active, NOW)?.kd).toBe(3);
  });
});

describe('raids', () => {
  const running: JournalState = { ...EMPTY_JOURNAL, activeSession: session({ id: 'live', endedAt: undefined, startedAt: '2026-01-01T12:00:00.000Z' }) };

  it('adds to the active session and moves its start back to an earlier raid', () => {
    const later = ops.addRaid(running, raid({ id: 'a', startedAt: '2026-01-01T13:00:00.000Z' }), NOW);
    expect(later.activeSession?.startedAt).toBe('2026-01-01T12:00:00.000Z');
    const earlier = ops.addRaid(later, raid({ id: 'b', startedAt: '2026-01-01T11:00:00.000Z' }), NOW);
    expect(earlier.activeSession?.startedAt).toBe('2026-01-01T11:00:00.000Z');
    expect(earlier.activeSession?.raids.map((r) => r.id)).toEqual(['a', 'b']);
  });

  it('drops a raid without an active session', () => {
    expect(ops.addRaid(EMPTY_JOURNAL, raid(), NOW)).toBe(EMPTY_JOURNAL);
  });

  it('keeps a session at the raid count import accepts', () => {
    const raids = Array.from({ length: SESSION_RAID_LIMIT }, (_, i) => raid({ id: `r${i}` }));
    const full: JournalState = { ...EMPTY_JOURNAL, activeSession: session({ id: 'live', endedAt: undefined, raids }), history: [session({ raids })] };
    expect(ops.hasRoomForRaid(full, 'live')).toBe(false);
    expect(ops.addRaid(full, raid({ id: 'one-more' }), NOW)).toBe(full);
    expect(ops.addRaidToSession(full, 's1', raid({ id: 'one-more' }), NOW)).toBe(full);
    expect(ops.hasRoomForRaid(ops.removeRaid(full, 'live', 'r0'), 'live')).toBe(true);
  });

  it('a raid recorded into a finished session makes its estimated end profile again, not a measured one', () => {
    const start = profile({ kd: 2, deaths: 10, pmcKills: 20 });
    const finished = session({ profileStart: start, profileStartQuality: 'manual', raids: [raid({ id: 'a', pmcKills: 1 })] });
    const estimated = ops.endSession({ ...EMPTY_JOURNAL, activeSession: { ...finished, endedAt: undefined } }, NOW);
    expect(estimated.history[0]?.profileEnd).toMatchObject({ pmcKills: 21, deaths: 10 });

    const later = NOW + 60_000;
    const recorded = ops.addRaidToSession(estimated, 's1', raid({ id: 'b', result: 'killed', pmcKills: 2, aiKills: 1 }), later).history[0];
    expect(recorded?.endedAt).toBe('2026-02-01T09:00:00.000Z');
    expect(recorded?.profileEnd).toEqual({ ...start, capturedAt: new Date(later).toISOString(), pmcKills: 23, deaths: 11, kd: 2.18 });
    expect(recorded?.profileEndQuality).toBe('estimated');

    const measured = session({ profileStartQuality: 'manual', profileEnd: profile({ kd: 5 }), profileEndQuality: 'ocr' });
    const kept = ops.addRaidToSession({ ...EMPTY_JOURNAL, history: [measured] }, 's1', raid({ id: 'c', pmcKills: 3 }), later).history[0];
    expect([kept?.raids.length, kept?.profileEnd, kept?.profileEndQuality]).toEqual([1, profile({ kd: 5 }), 'ocr']);
  });

  it('updates and removes raids in the active session and in the history', () => {
    const state: JournalState = {
      ...EMPTY_JOURNAL,
      activeSession: session({ id: 'live', endedAt: undefined, raids: [raid({ id: 'x' })] }),
      history: [session({ id: 'old', raids: [raid({ id: 'y' }), raid({ id: 'z' })] })],
    };
    const updated = ops.updateRaid(state, 'old', raid({ id: 'z', pmcKills: 7 }));
    expect(updated.history[0]?.raids.map((r) => r.pmcKills)).toEqual([0, 7]);
    expect(ops.updateRaid(state, 'live', raid({ id: 'x', map: 'Лес' })).activeSession?.raids[0]?.map).toBe('Лес');
    expect(ops.removeRaid(state, 'old', 'y').history[0]?.raids.map((r) => r.id)).toEqual(['z']);
    for (const unchanged of [
      ops.updateRaid(state, 'missing', raid({ id: 'x' })),
      ops.updateRaid(state, 'old', raid({ id: 'nope' })),
      ops.removeRaid(state, 'live', 'y'),
    ]) expect(unchanged).toBe(state);
  });

  it('merges fragments to the larger figures, not their sum, and marks the raid manual', () => {
    const primary = raid({ id: 'p', startedAt: '2026-01-01T12:05:00.000Z', pmcKills: 2, aiKills: 5, durationSec: 900, experience: 10, lootValue: 500, result: 'killed' });
    const fragment = raid({ id: 'f', startedAt: '2026-01-01T12:00:00.000Z', pmcKills: 3, aiKills: 1, durationSec: 1000, experience: 40, lootValue: 100, map: 'Лес', killer: 'Zed' });
    const state: JournalState = { ...EMPTY_JOURNAL, history: [session({ raids: [primary, fragment, raid({ id: 'o' })] })] };
    const merged = ops.mergeRaidFragments(state, 's1', 'p', 'f').history[0]?.raids;
    expect(merged).toEqual([
      { ...primary, startedAt: fragment.startedAt, pmcKills: 3, aiKills: 5, durationSec: 1000, experience: 40, lootValue: 500, killer: 'Zed', dataQuality: 'manual' },
      raid({ id: 'o' }),
    ]);
    expect(ops.mergeRaidFragments(state, 's1', 'p', 'p')).toBe(state);
    expect(ops.mergeRaidFragments(state, 's1', 'p', 'missing')).toBe(state);
  });
});

describe('session merge', () => {
  const early = session({
    id: 'early', startedAt: '2026-01-01T10:00:00.000Z', endedAt: '2026-01-01T11:00:00.000Z',
    profileStart: profile({ kd: 1 }), profileStartQuality: 'manual',
    raids: [raid({ id: 'X', startedAt: '2026-01-01T10:30:00.000Z', pmcKills: 1 }), raid({ id: 'A', startedAt: '2026-01-01T10:10:00.000Z' })],
  });
  const late = session({
    id: 'late', startedAt: '2026-01-01T12:00:00.000Z', endedAt: '2026-01-01T13:00:00.000Z',
    profileEnd: profile({ kd: 3 }), profileEndQuality: 'estimated',
    raids: [raid({ id: 'X', startedAt: '2026-01-01T12:30:00.000Z', pmcKills: 9 })],
  });
  const state: JournalState = { ...EMPTY_JOURNAL, history: [session({ id: 'newest' }), late, early] };

  it('keeps the target id and place, the earlier start, the later end and one copy of each raid', () => {
    const merged = ops.mergeSessions(state, 'early', 'late');
    expect(merged.history.map((s) => s.id)).toEqual(['newest', 'early']);
    const result = merged.history[1];
    expect(result).toMatchObject({
      startedAt: early.startedAt, profileStart: early.profileStart, profileStartQuality: 'manual',
      endedAt: late.endedAt, profileEnd: late.profileEnd, profileEndQuality: 'estimated',
    });
    expect(result?.raids.map((r) => [r.id, r.pmcKills])).toEqual([['A', 0], ['X', 9]]);
  });

  it('ignores equal or missing ids', () => {
    expect(ops.mergeSessions(state, 'late', 'late')).toBe(state);
    expect(ops.mergeSessions(state, 'late', 'gone')).toBe(state);
  });

  it('refuses a merge whose session would hold more raids than import accepts', () => {
    const raids = (prefix: string, count: number) => Array.from({ length: count }, (_, i) => raid({ id: `${prefix}${i}` }));
    // Shared ids count once: 600 + 400 with one in common is 999.
    const fits: JournalState = { ...EMPTY_JOURNAL, history: [session({ id: 'a', raids: raids('a', 600) }), session({ id: 'b', raids: [...raids('b', 399), raid({ id: 'a0' })] })] };
    expect(ops.mergeFits(fits, 'a', 'b')).toBe(true);
    expect(ops.mergeSessions(fits, 'a', 'b').history[0]?.raids).toHaveLength(999);
    const tooMany: JournalState = { ...EMPTY_JOURNAL, history: [session({ id: 'a', raids: raids('a', 600) }), session({ id: 'b', raids: raids('b', 401) })] };
    expect(ops.mergeFits(tooMany, 'a', 'b')).toBe(false);
    expect(ops.mergeSessions(tooMany, 'a', 'b')).toBe(tooMany);
  });
});

describe('encounters', () => {
  const encounter = (id: string, nickname: string) =>
    ({ id, nickname, outcome: 'eliminated', observedAt: '2026-01-01T00:00:00.000Z', confidence: 90, source: 'dogtag' }) as const;

  it('keeps the newest 500', () => {
    let state: JournalState = EMPTY_JOURNAL;
    for (let i = 0; i < 501; i += 1) state = ops.addEncounter(state, encounter(`e${i}`, 'n'));
    expect(state.encounters).toHaveLength(500);
    expect(state.encounters[0]?.id).toBe('e500');
  });

  it('removes a dossier ignoring letter case but not accents', () => {
    const state = { ...EMPTY_JOURNAL, encounters: [encounter('1', 'Rene'), encounter('2', 'RENE'), encounter('3', 'René')] };
    expect(ops.removeDossier(state, 'rene').encounters.map((e) => e.id)).toEqual(['3']);
  });

  it('clears everything on reset', () => {
    const state = { activeSession: session(), history: [session()], encounters: [encounter('1', 'a')] };
    expect(ops.clearDemo(state)).toEqual(EMPTY_JOURNAL);
  });
});

describe('raid summary', () => {
  it.each([
    ['no raids', [], { pmcKd: 0, combatKd: 0, survivalRate: 0, raids: 0 }],
    ['kills without deaths', [raid({ pmcKills: 3, aiKills: 2 })], { pmcKd: 3, combatKd: 5, survivalRate: 100 }],
    [
      'a passage is neither survival nor death',
      [raid({ result: 'killed', pmcKills: 3, aiKills: 1 }), raid({ result: 'run-through', pmcKills: 1 }), raid({ lootValue: 10, durationSec: 5 })],
      { survived: 1, deaths: 1, pmcKd: 4, combatKd: 5, lootValue: 10, raidTimeSec: 2405 },
    ],
  ])('%s', (_, raids, expected) => {
    expect(summarizeRaids(raids)).toMatchObject(expected);
  });

  it.each([
    [0, '00:00:00'], [-5, '00:00:00'], [59.9, '00:00:59'], [3661, '01:01:01'], [100 * 3600 + 5, '100:00:05'],
  ])('formats %s seconds as %s', (seconds, text) => {
    expect(formatDuration(seconds)).toBe(text);
  });
});
