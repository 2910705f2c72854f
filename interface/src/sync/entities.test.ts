import { describe, expect, it } from 'vitest';
import { journalCodec } from './journalEntities';
import { planningCodec, questProgressCodec } from './knowledgeEntities';

const raid = (id: string, startedAt: string, extra: Record<string, unknown> = {}) => ({ id, map: 'customs', startedAt, pmcKills: 1, ...extra });
const journal = {
  state: {
    activeSession: { id: 'live', startedAt: '2026-03-03T10:00:00.000Z', raids: [raid('r9', '2026-03-03T10:05:00.000Z')] },
    history: [
      { id: 'new', startedAt: '2026-03-02T10:00:00.000Z', raids: [raid('r2', '2026-03-02T10:01:00.000Z'), raid('r3', '2026-03-02T11:00:00.000Z')] },
      { id: 'old', startedAt: '2026-03-01T10:00:00.000Z', endedAt: '2026-03-01T12:00:00.000Z', raids: [raid('r1', '2026-03-01T10:01:00.000Z')] },
    ],
    encounters: [{ id: 'e1', nickname: 'Rat', observedAt: '2026-03-02T10:30:00.000Z' }],
  },
  version: 1,
};
const text = JSON.stringify(journal);

describe('journal entities', () => {
  it('splits into raids, sessions without raids, encounters and a snapshot', () => {
    const entities = journalCodec.split(text);
    expect([...(entities?.keys() ?? [])]).toEqual([
      'session:live', 'raid:live:r9', 'session:new', 'raid:new:r2', 'raid:new:r3', 'session:old', 'raid:old:r1', 'encounter:e1', 'snapshot',
    ]);
    // Texts exactly as JSON.stringify writes them: their hashes are compared with other devices'.
    expect(entities?.get('session:old')).toBe(JSON.stringify({ id: 'old', startedAt: '2026-03-01T10:00:00.000Z', endedAt: '2026-03-01T12:00:00.000Z' }));
    expect(entities?.get('raid:new:r3')).toBe(JSON.stringify({ sessionId: 'new', raid: raid('r3', '2026-03-02T11:00:00.000Z') }));
    expect(journalCodec.split('{"state":')).toBeNull();
    expect(journalCodec.split(null)?.size).toBe(0);
  });

  it('assembles back to the same journal, keeping the running session local', () => {
    expect(JSON.parse(journalCodec.applyChanges(text, new Map()) ?? '')).toEqual(journal);
  });

  it('lays changed entities in: a raid edited, one removed, a session from elsewhere added', () => {
    const edited = raid('r2', '2026-03-02T10:01:00.000Z', { pmcKills: 7 });
    const changes = new Map<string, string | null>([
      ['raid:new:r2', JSON.stringify({ sessionId: 'new', raid: edited })],
      ['raid:new:r3', null],
      ['session:far', JSON.stringify({ id: 'far', startedAt: '2026-03-04T00:00:00.000Z' })],
      ['raid:far:r5', JSON.stringify({ sessionId: 'far', raid: raid('r5', '2026-03-04T00:10:00.000Z') })],
    ]);
    const state = (JSON.parse(journalCodec.applyChanges(text, changes) ?? '') as typeof journal).state;
    expect(state.activeSession.id).toBe('live');
    expect(state.history.map((session) => session.id)).toEqual(['far', 'new', 'old']);
    expect(state.history[1]?.raids).toEqual([edited]);
    expect(state.history[0]?.raids.map((entry) => entry.id)).toEqual(['r5']);
  });

  it('an absent journal is an empty one, so a new device takes what others have', () => {
    const changes = new Map([['session:s', JSON.stringify({ id: 's', startedAt: '2026-03-04T00:00:00.000Z' })]]);
    const state = (JSON.parse(journalCodec.applyChanges(null, changes) ?? '') as typeof journal).state;
    expect(state).toMatchObject({ activeSession: null, history: [{ id: 's', raids: [] }], encounters: [] });
  });

  it('the splitter that keeps its last reading agrees with a whole split after every kind of edit', () => {
    const split = journalCodec.splitter?.();
    expect(split).toBeDefined();
    // Each edit applies to the journal as the step before left it.
    interface Session { id: string; startedAt: string; endedAt?: string; raids: Record<string, unknown>[] }
    interface State { activeSession: Session | null; history: Session[]; encounters: Record<string, unknown>[]; settings?: unknown }
    const current = structuredClone(journal) as { state: State; version: number };
    const edit = (change: (state: State) => unknown) => (change(current.state), JSON.stringify(current));
    const pick = <T>(list: readonly T[] | undefined, index: number): T => {
      const item = list?.at(index);
      if (item === undefined) throw new Error(`no entry ${index}`);
      return item;
    };
    const raidOf = (session: number, index: number) => pick(pick(current.state.history, session).raids, index);
    const steps: [string, string | null][] = [
      ['the journal as stored', text],
      ['a raid edited, same length', edit(() => (raidOf(0, 1).pmcKills = 2))],
      ['a raid edited, longer', edit(() => (raidOf(0, 1).pmcKills = 2000))],
      ['a session after it renamed, moving its raids', edit((state) => (pick(state.history, 1).id = 'older'))],
      ['a raid added to the running session', edit((state) => state.activeSession?.raids.push(raid('r10', '2026-03-03T11:00:00.000Z')))],
      ['an encounter edited', edit((state) => (pick(state.encounters, 0).nickname = 'Rat2'))],
      ['two sessions edited', edit(() => ((raidOf(0, 0).pmcKills = 3), (raidOf(1, 0).pmcKills = 3)))],
      ['a session put in front', edit((state) => state.history.unshift({ id: 'newer', startedAt: '2026-03-02T12:00:00.000Z', raids: [] }))],
      ['a raid of the last session edited', edit(() => (raidOf(-1, 0).pmcKills = 7))],
      ['the running session ended', edit((state) => (state.history.unshift(...(state.activeSession ? [state.activeSession] : [])), (state.activeSession = null)))],
      ['a session started', edit((state) => (state.activeSession = { id: 'next', startedAt: '2026-03-04T10:00:00.000Z', raids: [] }))],
      ['the session dropped', edit((state) => (state.activeSession = null))],
      ['a setting beside the sessions', edit((state) => (state.settings = { autoStart: true }))],
      ['a session that is not a record', edit((state) => ((state.history as unknown[])[1] = 5))],
      ['the same session twice', edit((state) => state.history.push({ ...pick(state.history, -1), raids: [] }))],
      ['the first of the two edited', edit((state) => (pick(state.history, -2).endedAt = '2026-03-01T13:00:00.000Z'))],
      ['a marker among the data', edit(() => (raidOf(-2, 0).map = '\u0000nox-unit\u0000'))],
      ['laid out by hand', JSON.stringify(current, null, 2)],
      ['laid out by hand, a raid edited', JSON.stringify(JSON.parse(edit(() => (raidOf(-2, 0).map = 'woods'))), null, 2)],
      ['damaged', '{"state":'],
      ['none', null],
      ['back again', text],
      ['a raid edited once more', edit(() => (raidOf(-2, 0).pmcKills = 5))],
    ];
    // The same entities as a whole split, and every id whose value moved among those it names.
    let before = new Map<string, string>();
    const readWhole: string[] = [];
    for (const [name, step] of steps) {
      const kept = split?.(step) ?? null;
      if (!kept?.changed) readWhole.push(name);
      const whole = journalCodec.split(step);
      expect(kept && new Map(kept.entities), name).toEqual(whole);
      const after = new Map(kept?.entities ?? []);
      const moved = [...new Set([...before.keys(), ...after.keys()])].filter((id) => before.get(id) !== after.get(id));
      if (kept?.changed) expect(moved.filter((id) => !kept.changed?.has(id)), name).toEqual([]);
      before = after;
    }
    // Read whole only where the journal's shape changed or its layout is unknown.
    expect(readWhole).toEqual([
      'the journal as stored', 'two sessions edited', 'a session put in front', 'the running session ended', 'a session started',
      'a setting beside the sessions', 'the same session twice', 'the first of the two edited', 'a marker among the data', 'laid out by hand',
      'laid out by hand, a raid edited', 'damaged', 'none', 'back again', 'a raid edited once more',
    ]);
  });

  it('a raid is as late as its last edit, else its start', () => {
    const value = (extra: Record<string, unknown>) => JSON.stringify({ sessionId: 's', raid: raid('r', '2026-03-01T00:00:00.000Z', extra) });
    expect(journalCodec.time(value({ updatedAt: '2026-03-05T00:00:00.000Z' }), 0)).toBe(Date.UTC(2026, 2, 5));
    expect(journalCodec.time(value({}), 0)).toBe(Date.UTC(2026, 2, 1));
  });
});

const knowledge = (gameMode: string, records: Record<string, unknown>, planning: Record<string, unknown> = {}) =>
  JSON.stringify({
    state: {
      records,
      contentRevision: null,
      progression: { gameMode, wipeId: 'wipe-7', faction: 'BEAR', level: 0, traderLevels: { prapor: 2 }, skills: [], updatedAt: '2026-03-01T00:00:00.000Z' },
      planning: { hideoutLevels: {}, inventoryCounts: {}, favorites: ['x'], priceOverrides: {}, activeCrafts: [{ id: 'c', craftId: 'k', inputCost: '12' }, 'junk'], plannedCrafts: [], seenItems: {}, ...planning },
    },
    version: 3,
  });

describe('knowledge entities', () => {
  it('quest progress values name the mode and keep their members in order', () => {
    const entities = questProgressCodec.split(
      knowledge('pve', {
        q1: { status: 'completed', objectives: { o1: { current: 2, required: 0, complete: true, foundInRaid: 1, updatedAt: 't' }, o2: true, o3: 'x' }, updatedAt: 'u' },
        q2: {},
      }),
    );
    expect(entities?.get('pve:q1')).toBe(
      '{"game_mode":"pve","status":"completed","objectives":{"o1":{"current":2,"required":1,"complete":true,"found_in_raid":1,"updated_at":"t"},"o2":true,"o3":false},"client_updated_at":"u"}',
    );
    expect(entities?.get('pve:q2')).toBe('{"game_mode":"pve","status":"planned","objectives":{},"client_updated_at":null}');
  });

  it('a remote quest value replaces status and objectives and keeps the other members', () => {
    const local = knowledge('regular', { q1: { status: 'active', bookmarked: true, note: 'mine', objectives: {}, updatedAt: 'old' } });
    const remote = '{"game_mode":"regular","status":"completed","objectives":{"o1":true},"client_updated_at":"2026-03-09T00:00:00.000Z"}';
    const next = JSON.parse(questProgressCodec.applyChanges(local, new Map([['regular:q1', remote], ['regular:q9', remote]])) ?? '') as {
      state: { records: Record<string, Record<string, unknown>> };
    };
    expect(next.state.records.q1).toMatchObject({ status: 'completed', bookmarked: true, note: 'mine', updatedAt: '2026-03-09T00:00:00.000Z' });
    expect(next.state.records.q1?.objectives).toMatchObject({ o1: { current: 1, required: 1, complete: true, foundInRaid: 0 } });
    expect(next.state.records.q9).toMatchObject({ status: 'completed', note: '' });
    expect(questProgressCodec.time(remote, 5)).toBe(Date.UTC(2026, 2, 9));
    expect(questProgressCodec.time('{"client_updated_at":null}', 5)).toBe(5000);
  });

  it('planning is one entity per mode and wipe, read back into progression and planning', () => {
    const entities = planningCodec.split(knowledge('regular', {}));
    const value = entities?.get('regular:wipe-7') ?? '';
    expect(JSON.parse(value)).toEqual({
      game_mode: 'regular', wipe_id: 'wipe-7', faction: 'BEAR', level: 1, trader_levels: { prapor: 2 }, skills: {}, hideout_levels: {}, inventory_counts: {},
      favorites: ['x'], price_overrides: {},
      active_crafts: [{ id: 'c', craft_id: 'k', input_cost: 12, output_value: 0 }],
      planned_crafts: [], client_updated_at: '2026-03-01T00:00:00.000Z',
    });
    const remote = JSON.stringify({ ...(JSON.parse(value) as object), level: 40, favorites: ['y'] });
    const next = planningCodec.applyChanges(knowledge('regular', {}), new Map([['regular:wipe-7', remote]]));
    expect(planningCodec.split(next)?.get('regular:wipe-7')).toBe(remote);
  });
});
