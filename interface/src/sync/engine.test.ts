// The engine between devices through the project's own service on loopback.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import { REQUEST_BYTES, SYNC_STATUS_EVENT, SYNC_VALUE_BYTES, type SyncStatus } from './engine';
import { META_KEY, slotKey } from './meta';
import { signUp, testDevice } from './testDevice';

let service: NoxService;
let stopped = false;
beforeAll(async () => {
  service = await startNoxService([]);
}, 90_000);
afterAll(() => service.close());

let accounts = 0;
async function pair(options: { withoutV2?: boolean; proxyBodyLimit?: number } = {}) {
  accounts += 1;
  const email = `pair${accounts}@example.org`;
  const token = await signUp(service.url, email);
  const url = () => (stopped ? 'http://127.0.0.1:9' : service.url);
  return [
    testDevice({ serviceUrl: url, token, email, name: 'desk', ...options }),
    testDevice({ serviceUrl: url, token, email, name: 'laptop', ...options }),
  ] as const;
}

const raid = (id: string, kills: number, updatedAt?: string) => ({
  id, map: 'customs', startedAt: '2026-03-01T10:00:00.000Z', pmcKills: kills, ...(updatedAt ? { updatedAt } : {}),
});
const journalText = (raids: unknown[]) =>
  JSON.stringify({ state: { activeSession: null, history: [{ id: 's1', startedAt: '2026-03-01T09:00:00.000Z', raids }], encounters: [] }, version: 1 });
const raidsOf = (text: string | undefined) =>
  (JSON.parse(text ?? '{}') as { state: { history: { raids: { id: string; pmcKills: number }[] }[] } }).state.history[0]?.raids ?? [];

describe('sync engine between two devices', () => {
  it('raids edited on both sides converge to the union, the same raid to its later edit', async () => {
    const [desk, laptop] = await pair();
    desk.stores.set('nox-journal-v1', journalText([raid('a', 1), raid('b', 1)]));
    await desk.engine.run();
    await laptop.engine.run();
    expect(raidsOf(laptop.stores.get('nox-journal-v1')).map((entry) => entry.id)).toEqual(['a', 'b']);

    // Both edit raid b; the laptop later. Each adds a raid of its own.
    desk.stores.set('nox-journal-v1', journalText([raid('a', 1), raid('b', 5, '2026-03-02T10:00:00.000Z'), raid('c', 1)]));
    laptop.stores.set('nox-journal-v1', journalText([raid('a', 1), raid('b', 9, '2026-03-02T11:00:00.000Z'), raid('d', 1)]));
    await laptop.engine.run();
    await desk.engine.run();
    await laptop.engine.run();
    for (const device of [desk, laptop]) {
      const raids = raidsOf(device.stores.get('nox-journal-v1'));
      expect(raids.map((entry) => entry.id).sort()).toEqual(['a', 'b', 'c', 'd']);
      expect(raids.find((entry) => entry.id === 'b')?.pmcKills).toBe(9);
    }
    // One raid changed: one small mutation goes out, not the journal.
    const before = desk.requests.length;
    desk.stores.set('nox-journal-v1', journalText([raid('a', 2), ...raidsOf(desk.stores.get('nox-journal-v1')).slice(1)]));
    await desk.engine.run();
    const sent = desk.requests.slice(before).flatMap((request) => request.mutations as { entity_id: string }[]);
    expect(sent.map((mutation) => mutation.entity_id)).toEqual(['raid:s1:a']);
  });

  it('checks only what changed since the last run and leaves nothing that a whole check would send', async () => {
    const [desk, laptop] = await pair();
    // Each step edits the journal as the step before left it.
    const raids = [0, 1, 2].map((session) => [0, 1, 2].map((index) => raid(`r${session}${index}`, session * 10 + index)));
    const raidAt = (session: number, index: number) => {
      const found = raids[session]?.[index];
      if (!found) throw new Error(`no raid ${session}/${index}`);
      return found;
    };
    const sessions = (edit: () => unknown) => {
      edit();
      return JSON.stringify({
        state: { activeSession: null, history: raids.map((list, index) => ({ id: `s${index}`, startedAt: '2026-03-01T09:00:00.000Z', raids: list })), encounters: [] },
        version: 1,
      });
    };
    const later = (minutes: number) => new Date(Date.UTC(2026, 3, 1, 0, minutes)).toISOString();
    const steps: [string, () => void][] = [
      ['the journal', () => desk.stores.set('nox-journal-v1', sessions(() => undefined))],
      ['a raid edited', () => desk.stores.set('nox-journal-v1', sessions(() => (raidAt(1, 2).pmcKills = 99)))],
      ['another session edited', () => desk.stores.set('nox-journal-v1', sessions(() => (raidAt(2, 0).pmcKills = 98)))],
      ['a raid removed', () => desk.stores.set('nox-journal-v1', sessions(() => raids[0]?.pop()))],
      ['a raid edited on the laptop', () => {
        const text = laptop.stores.get('nox-journal-v1') ?? '';
        laptop.stores.set('nox-journal-v1', text.replace('"pmcKills":1,', `"pmcKills":77,"updatedAt":"${later(5)}",`));
      }],
      ['the same raid edited earlier here', () => desk.stores.set('nox-journal-v1', sessions(() => Object.assign(raidAt(0, 1), { pmcKills: 55, updatedAt: later(1) })))],
    ];
    for (const [name, step] of steps) {
      step();
      await desk.engine.run();
      await laptop.engine.run();
      for (const device of [desk, laptop]) {
        const before = device.requests.length;
        await device.newEngine().run();
        const sent = device.requests.slice(before).flatMap((request) => request.mutations as { entity_id: string }[]);
        expect(sent.map((mutation) => mutation.entity_id), name).toEqual([]);
      }
    }
  });

  it('reads the meta record again when something else wrote it since the last run', async () => {
    const [desk] = await pair();
    desk.stores.set('nox-journal-v1', journalText([raid('a', 1), raid('b', 1)]));
    await desk.engine.run();
    await desk.engine.run();
    // As a reloaded page would leave it: raid a no longer known as sent.
    const record = JSON.parse(desk.local.getItem(META_KEY) ?? '{}') as { entities: Record<string, { hash: string }> };
    record.entities[slotKey('nox-journal-v1', 'raid:s1:a')] = { ...record.entities[slotKey('nox-journal-v1', 'raid:s1:a')], hash: 'stale' };
    desk.local.setItem(META_KEY, JSON.stringify(record));
    const before = desk.requests.length;
    await desk.engine.run();
    const sent = desk.requests.slice(before).flatMap((request) => request.mutations as { entity_id: string }[]);
    expect(sent.map((mutation) => mutation.entity_id)).toEqual(['raid:s1:a']);
  });

  it('quest progress made on one device appears on the other', async () => {
    const [desk, laptop] = await pair();
    const knowledge = (records: object) =>
      JSON.stringify({ state: { records, contentRevision: null, progression: { gameMode: 'regular', wipeId: 'w1', updatedAt: '2026-03-01T00:00:00.000Z' }, planning: {} }, version: 3 });
    // The laptop never wrote its progress: it takes the desk's all the same.
    desk.stores.set('nox-knowledge-v1', knowledge({ q1: { status: 'completed', objectives: { o: true }, updatedAt: '2026-03-05T00:00:00.000Z' } }));
    await desk.engine.run();
    await laptop.engine.run();
    const records = (JSON.parse(laptop.stores.get('nox-knowledge-v1') ?? '{}') as { state: { records: Record<string, { status: string }> } }).state.records;
    expect(records.q1?.status).toBe('completed');
    expect(laptop.engine.summary().downloaded).toBeGreaterThan(0);
  });

  it('a store changed on both sides is merged and the merge goes back out', async () => {
    const [desk, laptop] = await pair();
    const routes = (waypoints: unknown[]) => JSON.stringify({ state: { waypoints }, version: 1 });
    desk.stores.set('nox-routes-v1', routes([{ id: 'w1' }]));
    await desk.engine.run();
    laptop.stores.set('nox-routes-v1', routes([{ id: 'w2' }]));
    await laptop.engine.run();
    expect(laptop.engine.summary().conflicts).toBe(1);
    expect(JSON.parse(laptop.stores.get('nox-routes-v1') ?? '').state.waypoints).toEqual([{ id: 'w1' }, { id: 'w2' }]);
    await desk.engine.run();
    expect(desk.stores.get('nox-routes-v1')).toBe(laptop.stores.get('nox-routes-v1'));
    expect(laptop.activity[0]).toMatchObject({ status: 'conflict', detail: { conflicts: 1, entities: ['nox-routes-v1:snapshot'] } });

    // A remote deletion does not take a store changed here.
    desk.stores.delete('nox-routes-v1');
    await desk.engine.run();
    laptop.stores.set('nox-routes-v1', routes([{ id: 'w3' }]));
    await laptop.engine.run();
    expect(JSON.parse(laptop.stores.get('nox-routes-v1') ?? '').state.waypoints).toEqual([{ id: 'w3' }]);
  });

  it('a run that cannot reach the service applies nothing and queues the changes for a later run', async () => {
    const [desk, laptop] = await pair();
    await desk.engine.run();
    const statuses: SyncStatus[] = [];
    desk.events.addEventListener(SYNC_STATUS_EVENT, (event) => statuses.push((event as CustomEvent<SyncStatus>).detail));
    desk.stores.set('nox-loot-v1', '{"state":{"items":[{"id":"i1"}]},"version":1}');
    stopped = true;
    try {
      await expect(desk.engine.run()).rejects.toThrow('fetch failed');
    } finally {
      stopped = false;
    }
    expect(desk.outbox.size).toBe(1);
    expect(desk.activity[0]).toMatchObject({ status: 'failure', detail: { pending: 1 } });
    expect(statuses.map((status) => status.state)).toEqual(['syncing', 'error']);
    expect(statuses[1]).toMatchObject({ pending: 1, message: 'fetch failed' });
    await desk.engine.run();
    expect(desk.outbox.size).toBe(0);
    await laptop.engine.run();
    expect(laptop.stores.get('nox-loot-v1')).toBe(desk.stores.get('nox-loot-v1'));
  });

  it('a store written during a run is not overwritten by it', async () => {
    const [desk] = await pair();
    let write: (() => void) | undefined;
    const laptop = testDevice({
      serviceUrl: () => service.url, token: desk.token, email: desk.email, name: 'laptop', onExchange: () => write?.(),
    });
    desk.stores.set('nox-loot-v1', '{"state":{"items":[{"id":"desk"}]},"version":1}');
    await desk.engine.run();
    const during = '{"state":{"items":[{"id":"during"}]},"version":1}';
    write = () => laptop.stores.set('nox-loot-v1', during);
    await expect(laptop.engine.run()).rejects.toThrow('A store changed during synchronization; nothing was applied');
    expect(laptop.stores.get('nox-loot-v1')).toBe(during);
    write = undefined;
    await laptop.engine.run();
    expect(JSON.parse(laptop.stores.get('nox-loot-v1') ?? '').state.items).toEqual([{ id: 'desk' }, { id: 'during' }]);
  });

  it('undo puts back what the last run replaced', async () => {
    const [desk, laptop] = await pair();
    desk.stores.set('nox-preferences-v1', '{"state":{"locale":"en"},"version":1}');
    await desk.engine.run();
    laptop.stores.set('nox-preferences-v1', '{"state":{"locale":"ru"},"version":1}');
    laptop.stores.set('nox-loot-v1', '{"state":{"items":[]},"version":1}');
    await laptop.engine.run();
    expect(laptop.stores.get('nox-preferences-v1')).toBe('{"state":{"locale":"ru"},"version":1}');
    laptop.stores.delete('nox-preferences-v1');
    laptop.stores.delete('nox-loot-v1');
    const applied: unknown[] = [];
    laptop.events.addEventListener('nox:cloud-sync-applied', (event) => applied.push((event as CustomEvent).detail));
    await laptop.engine.run();
    expect(laptop.stores.get('nox-preferences-v1')).toBeUndefined();
    expect(await laptop.engine.undoLastRun()).toBe(false);

    desk.stores.set('nox-loot-v1', '{"state":{"items":[{"id":"x"}]},"version":1}');
    await desk.engine.run();
    const fresh = testDevice({ serviceUrl: () => service.url, token: await signUp(service.url, `fresh${accounts}@example.org`), email: `fresh${accounts}@example.org`, name: 'fresh' });
    expect(await fresh.engine.undoLastRun()).toBe(false);
    // The desk changed loot and preferences are unchanged: a run on a device with older loot.
    laptop.stores.set('nox-loot-v1', '{"state":{"items":[{"id":"mine"}]},"version":1}');
    const before = laptop.stores.get('nox-loot-v1');
    await laptop.engine.run();
    expect(laptop.stores.get('nox-loot-v1')).not.toBe(before);
    expect(await laptop.engine.undoLastRun()).toBe(true);
    expect(laptop.stores.get('nox-loot-v1')).toBe(before);
    expect(applied.at(-1)).toEqual({ keys: ['nox-loot-v1'] });
  });

  it('sends at most 100 mutations and under the byte budget per request, and one run at a time', async () => {
    const [desk] = await pair();
    const raids = Array.from({ length: 250 }, (_, index) => raid(`r${index}`, index));
    desk.stores.set('nox-journal-v1', journalText(raids));
    const big = 'x'.repeat(400 * 1024);
    desk.stores.set('nox-loot-v1', JSON.stringify({ state: { note: big }, version: 1 }));
    desk.stores.set('nox-operations-v1', JSON.stringify({ state: { note: big }, version: 1 }));
    desk.stores.set('nox-routes-v1', JSON.stringify({ state: { note: big }, version: 1 }));
    const runs = [desk.engine.run(), desk.engine.run(), desk.engine.run()];
    expect(new Set(runs).size).toBe(1);
    await Promise.all(runs);
    const sizes = desk.requests.map((request) => (request.mutations as unknown[]).length);
    expect(sizes.reduce((sum, size) => sum + size, 0)).toBe(250 + 2 + 3);
    expect(Math.max(...sizes)).toBeLessThanOrEqual(100);
    for (const request of desk.requests) expect(new TextEncoder().encode(JSON.stringify(request)).length).toBeLessThan(REQUEST_BYTES + 1024);
    expect(desk.outbox.size).toBe(0);
  });

  it.each([
    ['a value past what the outbox and the service take', SYNC_VALUE_BYTES + 1, undefined, 0],
    ['a value a 1 MiB proxy refuses', 1_500_000, 1024 * 1024, 1],
  ])('holds back %s and sends the other changes', async (_, noteBytes, proxyBodyLimit, leftQueued) => {
    const [desk, laptop] = await pair({ proxyBodyLimit });
    const large = { ...raid('large', 2), note: 'x'.repeat(noteBytes) };
    desk.stores.set('nox-journal-v1', journalText([raid('a', 1), large, raid('b', 3)]));
    desk.stores.set('nox-loot-v1', '{"state":{"items":[1]},"version":1}');
    for (let run = 0; run < 2; run += 1) {
      await desk.engine.run();
      expect(desk.engine.summary().heldBack).toBe(1);
      expect(desk.activity[0]).toMatchObject({ status: 'success', detail: { heldBack: ['nox-journal-v1:raid:s1:large'], pending: leftQueued } });
    }
    await laptop.engine.run();
    expect(raidsOf(laptop.stores.get('nox-journal-v1')).map((entry) => entry.id)).toEqual(['a', 'b']);
    expect(laptop.stores.get('nox-loot-v1')).toBe('{"state":{"items":[1]},"version":1}');

    // Once it shrinks, it goes.
    desk.stores.set('nox-journal-v1', journalText([raid('a', 1), { ...large, note: 'short' }, raid('b', 3)]));
    await desk.engine.run();
    expect(desk.engine.summary().heldBack).toBe(0);
    expect(desk.outbox.size).toBe(0);
    await laptop.engine.run();
    expect(raidsOf(laptop.stores.get('nox-journal-v1')).map((entry) => entry.id).sort()).toEqual(['a', 'b', 'large']);
  });

  it('without the version 2 command the whole state goes through desktop-state', async () => {
    const [desk, laptop] = await pair({ withoutV2: true });
    desk.stores.set('nox-loot-v1', '{"state":{"items":[1]},"version":1}');
    await desk.engine.run();
    laptop.stores.set('nox-routes-v1', '{"state":{},"version":1}');
    await laptop.engine.run();
    expect(laptop.stores.get('nox-loot-v1')).toBe('{"state":{"items":[1]},"version":1}');
    expect(laptop.engine.summary()).toMatchObject({ uploaded: 1, downloaded: 1, conflicts: 0 });
  });
});
