// Persisted stores: zustand's persist middleware over the storage adapter, plus the registry that
// lets the frame reload stores whose keys changed underneath (cloud sync, data import).
//
// A store writes nothing before its stored state has loaded: a change made earlier would
// otherwise replace what was saved (the load then merges the saved state over it). Callers that
// act on their own (deep links, buttons, game events) wait for `whenLoaded`. A failed load is
// reported to the listeners of `onStoreLoadFailure` and keeps the store from writing, so that
// data it could not read is never overwritten.

import { create, useStore, type StateCreator, type StoreApi } from 'zustand';
import { createJSONStorage, persist, type PersistOptions, type StorageValue } from 'zustand/middleware';
import { createStore } from 'zustand/vanilla';
import { storageAdapter } from './adapter';

export type LoadState = 'loading' | 'loaded' | 'failed';

export interface LoadStatus {
  state: LoadState;
  error: unknown;
}

export interface LoadFailure {
  key: string;
  error: unknown;
}

interface Registered {
  rehydrate(): Promise<void>;
  /** What the store would write now, once it has loaded; else null. */
  held(): StorageValue<unknown> | null;
}

const registry = new Map<string, Registered>();
const failureListeners = new Set<(failure: LoadFailure) => void>();
const failures: LoadFailure[] = [];

export type PersistedStoreOptions<S, P> = Omit<PersistOptions<S, P>, 'storage' | 'name' | 'version' | 'onRehydrateStorage'> & {
  name: string;
  version: number;
};

export function createPersistedStore<S, P = S>(
  options: PersistedStoreOptions<S, P>,
  initializer: StateCreator<S, [['zustand/persist', unknown]], []>,
) {
  const loadStatus = createStore<LoadStatus>()(() => ({ state: 'loading', error: null }));
  const json = createJSONStorage<P>(() => storageAdapter);
  if (!json) throw new Error('no storage for persisted stores');
  const partialize = options.partialize ?? ((state: S) => state as unknown as P);
  const migrate = options.migrate;
  let migrated = false;
  const write = (value: StorageValue<P>) => json.setItem(options.name, value);

  const store = create<S>()(
    persist(initializer, {
      ...options,
      ...(migrate
        ? {
            migrate: (state: unknown, version: number) => {
              migrated = true;
              return migrate(state, version);
            },
          }
        : {}),
      storage: {
        getItem: (name) => json.getItem(name),
        // Refused until the stored state has loaded; a migrated state is written once it has.
        setItem: (name, value) => (loadStatus.getState().state === 'loaded' ? json.setItem(name, value) : undefined),
        removeItem: (name) => json.removeItem(name),
      },
      onRehydrateStorage: () => (_state, error) => {
        if (error === undefined) {
          loadStatus.setState({ state: 'loaded', error: null });
          if (migrated) {
            migrated = false;
            void write({ state: partialize(store.getState()), version: options.version });
          }
          return;
        }
        migrated = false;
        // A failed reload keeps what was loaded: the store goes on working and writing.
        if (loadStatus.getState().state === 'loaded') return;
        loadStatus.setState({ state: 'failed', error });
        const failure = { key: options.name, error };
        failures.push(failure);
        failureListeners.forEach((listener) => listener(failure));
      },
    }),
  );
  registry.set(options.name, {
    rehydrate: () => store.persist.rehydrate(),
    held: () => (loadStatus.getState().state === 'loaded' ? { state: partialize(store.getState()), version: options.version } : null),
  });
  return Object.assign(store, { loadStatus });
}

interface Loadable {
  loadStatus: StoreApi<LoadStatus>;
}

/** Resolves once the store holds what was stored; rejects with the error when loading it failed. */
export function whenLoaded(store: Loadable): Promise<void> {
  return new Promise((resolve, reject) => {
    const settle = ({ state, error }: LoadStatus) => {
      if (state === 'loading') return false;
      if (state === 'loaded') resolve();
      else reject(error);
      return true;
    };
    if (settle(store.loadStatus.getState())) return;
    const stop = store.loadStatus.subscribe((status) => {
      if (settle(status)) stop();
    });
  });
}

export function useLoadState(store: Loadable): LoadState {
  return useStore(store.loadStatus, (status) => status.state);
}

/**
 * Calls the listener for every store whose first load failed, those before the call included
 * (stores load as their modules do, before any frame listens); the returned function stops it.
 */
export function onStoreLoadFailure(listener: (failure: LoadFailure) => void): () => void {
  failures.forEach(listener);
  failureListeners.add(listener);
  return () => failureListeners.delete(listener);
}

/** Reloads every loaded store whose key is listed; keys of stores not loaded yet are skipped. */
export function rehydrateStores(keys: readonly string[]): Promise<unknown> {
  return Promise.all(keys.flatMap((key) => registry.get(key)?.rehydrate() ?? []));
}

/**
 * The envelope {state, version} of a store loaded in this window, as its stored text parses: the
 * store wrote every change since it loaded, so the two agree (the store is newer while a write is
 * on its way). Null for a store that is not loaded here.
 */
export function heldEnvelope(key: string): unknown {
  const held = registry.get(key)?.held();
  return held ? (JSON.parse(JSON.stringify(held)) as unknown) : null;
}
