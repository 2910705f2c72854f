// Persisted stores: zustand's persist middleware over the storage adapter, plus the registry that
// lets the frame reload stores whose keys changed underneath (cloud sync, data import).

import { create, type StateCreator } from 'zustand';
import { createJSONStorage, persist, type PersistOptions } from 'zustand/middleware';
import { storageAdapter } from './adapter';

const registry = new Map<string, { rehydrate(): Promise<void> }>();

export type PersistedStoreOptions<S, P> = Omit<PersistOptions<S, P>, 'storage' | 'name' | 'version'> & {
  name: string;
  version: number;
};

export function createPersistedStore<S, P = S>(
  options: PersistedStoreOptions<S, P>,
  initializer: StateCreator<S, [['zustand/persist', unknown]], []>,
) {
  const store = create<S>()(persist(initializer, { ...options, storage: createJSONStorage<P>(() => storageAdapter) }));
  registry.set(options.name, store.persist);
  return store;
}

interface Hydrating {
  persist: { hasHydrated(): boolean; onFinishHydration(listener: () => void): () => void };
}

/** Resolves once the store holds what was stored, so early changes are not overwritten by it. */
export function storeHydrated({ persist }: Hydrating): Promise<void> {
  if (persist.hasHydrated()) return Promise.resolve();
  return new Promise((resolve) => {
    const stop = persist.onFinishHydration(() => {
      stop();
      resolve();
    });
  });
}

/** Reloads every loaded store whose key is listed; keys of stores not loaded yet are skipped. */
export function rehydrateStores(keys: readonly string[]): Promise<unknown> {
  return Promise.all(keys.flatMap((key) => registry.get(key)?.rehydrate() ?? []));
}
