// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { storageAdapter } from './adapter';
import { createPersistedStore, onStoreLoadFailure, rehydrateStores, whenLoaded } from './persistedStore';
import { fakeCore } from './testCore';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.nox;
});

describe('migrating read with the core present', () => {
  it('moves a migrated key from local storage into the core', async () => {
    const core = fakeCore();
    localStorage.setItem('nox-journal-v1', '{"state":{"history":[]},"version":1}');
    await expect(storageAdapter.getItem('nox-journal-v1')).resolves.toBe('{"state":{"history":[]},"version":1}');
    expect(core.data.get('nox-journal-v1')).toBe('{"state":{"history":[]},"version":1}');
    expect(localStorage.getItem('nox-journal-v1')).toBeNull();
  });

  it('never looks in local storage for keys outside the migrated six', async () => {
    const core = fakeCore();
    localStorage.setItem('nox-operations-v1', '{"state":{},"version":2}');
    await expect(storageAdapter.getItem('nox-operations-v1')).resolves.toBeNull();
    expect(core.storage.set).not.toHaveBeenCalled();
    expect(localStorage.getItem('nox-operations-v1')).not.toBeNull();
  });

  it('prefers the core copy and leaves the local one alone', async () => {
    fakeCore({ 'nox-loot-v1': 'core' });
    localStorage.setItem('nox-loot-v1', 'local');
    await expect(storageAdapter.getItem('nox-loot-v1')).resolves.toBe('core');
    expect(localStorage.getItem('nox-loot-v1')).toBe('local');
  });

  it('a failed copy into the core rejects and keeps the local copy', async () => {
    const core = fakeCore();
    core.storage.set.mockRejectedValueOnce('storage key is not allowed');
    localStorage.setItem('nox-routes-v1', 'local');
    await expect(storageAdapter.getItem('nox-routes-v1')).rejects.toBe('storage key is not allowed');
    expect(localStorage.getItem('nox-routes-v1')).toBe('local');
  });

  it('without the core, everything stays in local storage', () => {
    storageAdapter.setItem('nox-journal-v1', 'x');
    expect(storageAdapter.getItem('nox-journal-v1')).toBe('x');
    storageAdapter.removeItem('nox-journal-v1');
    expect(localStorage.getItem('nox-journal-v1')).toBeNull();
  });
});

interface Knowledge {
  records: Record<string, { state: string; objectives: Record<string, boolean> }>;
  contentRevision: string | null;
  bump(): void;
}

let storeSerial = 0;
function knowledgeStore(migrate?: (state: unknown, version: number) => Knowledge) {
  // Each test gets a key of its own so registry entries do not collide.
  const name = `nox-test-knowledge-${++storeSerial}`;
  const store = createPersistedStore<Knowledge>(
    { name, version: 3, ...(migrate ? { migrate } : {}) },
    (set, get) => ({
      records: {},
      contentRevision: null,
      bump: () => set({ contentRevision: `${Number(get().contentRevision ?? 0) + 1}` }),
    }),
  );
  return { name, store };
}

describe('hydration', () => {
  it('migrates an older envelope, merges it and writes it back at once', async () => {
    const core = fakeCore();
    const name = `nox-test-knowledge-${storeSerial + 1}`;
    core.data.set(name, JSON.stringify({ state: { records: { q1: { state: 'done' } } }, version: 2 }));
    const { store } = knowledgeStore((state) => {
      const old = state as { records: Record<string, { state: string }> };
      const records = Object.fromEntries(
        Object.entries(old.records).map(([id, record]) => [id, { objectives: {}, ...record }]),
      );
      return { records, contentRevision: null } as Knowledge;
    });
    await flush();
    expect(store.persist.hasHydrated()).toBe(true);
    expect(store.getState().records).toEqual({ q1: { state: 'done', objectives: {} } });
    expect(core.writes).toHaveLength(1);
    expect(JSON.parse(core.writes[0]?.[1] ?? '')).toEqual({
      state: { records: { q1: { state: 'done', objectives: {} } }, contentRevision: null },
      version: 3,
    });
  });

  it('discards an envelope of another version without a migration and writes nothing', async () => {
    const core = fakeCore();
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    core.data.set(`nox-test-knowledge-${storeSerial + 1}`, JSON.stringify({ state: { contentRevision: 'old' }, version: 1 }));
    const { store } = knowledgeStore();
    await flush();
    expect(store.getState().contentRevision).toBeNull();
    expect(core.writes).toEqual([]);
    expect(errors).toHaveBeenCalled();
    errors.mockRestore();
  });

  it('drops a hydration overtaken by a newer one', async () => {
    const core = fakeCore();
    const releases: (() => void)[] = [];
    core.holdReads((release) => releases.push(release));
    const name = `nox-test-knowledge-${storeSerial + 1}`;
    core.data.set(name, JSON.stringify({ state: { contentRevision: 'first' }, version: 3 }));
    const { store } = knowledgeStore();
    core.data.set(name, JSON.stringify({ state: { contentRevision: 'second' }, version: 3 }));
    const second = store.persist.rehydrate();
    expect(releases).toHaveLength(2);
    releases[1]?.(); // the newer read answers first
    await second;
    releases[0]?.(); // then the overtaken one
    await flush();
    expect(store.getState().contentRevision).toBe('second');
    expect(store.persist.hasHydrated()).toBe(true);
  });

  it('writes nothing before the stored state has loaded, so a change made earlier cannot replace it', async () => {
    const core = fakeCore();
    const releases: (() => void)[] = [];
    core.holdReads((release) => releases.push(release));
    const name = `nox-test-knowledge-${storeSerial + 1}`;
    core.data.set(name, JSON.stringify({ state: { records: { q1: { state: 'done', objectives: {} } }, contentRevision: '7' }, version: 3 }));
    const { store } = knowledgeStore();
    let loaded = false;
    void whenLoaded(store).then(() => (loaded = true));
    store.getState().bump();
    await flush();
    expect([core.writes, loaded, store.loadStatus.getState().state]).toEqual([[], false, 'loading']);

    releases[0]?.();
    await flush();
    expect(loaded).toBe(true);
    expect(store.getState().records).toEqual({ q1: { state: 'done', objectives: {} } });
    store.getState().bump();
    expect(core.writes.map(([, value]) => JSON.parse(value))).toEqual([
      { state: { records: { q1: { state: 'done', objectives: {} } }, contentRevision: '8' }, version: 3 },
    ]);
  });

  it('a failed load is reported, rejects its waiters and never overwrites what could not be read', async () => {
    const core = fakeCore();
    const name = `nox-test-knowledge-${storeSerial + 1}`;
    core.data.set(name, '{oops');
    const { store } = knowledgeStore();
    const outcome = whenLoaded(store).then(() => 'loaded', (error: unknown) => error);
    await flush();
    expect(await outcome).toBeInstanceOf(SyntaxError);
    expect(store.loadStatus.getState().state).toBe('failed');
    // A listener that comes later still hears of it.
    const reported: string[] = [];
    const stop = onStoreLoadFailure(({ key }) => reported.push(key));
    stop();
    expect(reported).toContain(name);
    store.getState().bump();
    expect(store.getState().contentRevision).toBe('1');
    expect(core.writes).toEqual([]);
    expect(core.data.get(name)).toBe('{oops');
  });

  it('every change writes the whole envelope, each one on its own', async () => {
    const core = fakeCore();
    const { name, store } = knowledgeStore();
    await flush();
    store.getState().bump();
    store.getState().bump();
    expect(core.writes.map(([key, value]) => [key, JSON.parse(value)])).toEqual([
      [name, { state: { records: {}, contentRevision: '1' }, version: 3 }],
      [name, { state: { records: {}, contentRevision: '2' }, version: 3 }],
    ]);
  });

  it('reloads registered stores named by a sync, ignoring unknown keys', async () => {
    const core = fakeCore();
    const { name, store } = knowledgeStore();
    await flush();
    core.data.set(name, JSON.stringify({ state: { contentRevision: 'from-cloud' }, version: 3 }));
    await rehydrateStores([name, 'nox-never-loaded-v1']);
    expect(store.getState().contentRevision).toBe('from-cloud');
  });
});
