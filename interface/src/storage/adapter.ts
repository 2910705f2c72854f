// One storage adapter for every persisted store: the core's key-value storage inside the desktop
// app, the browser's local storage otherwise. The test for the core is made on every call so the
// same adapter serves the main window, the overlay page and the plain-browser build.

import type { StateStorage } from 'zustand/middleware';
import { nox, type NoxBridge } from '../shell/bridge';

/** Stores that lived in local storage before the core kept them; moved on first read. */
export const MIGRATED_KEYS: ReadonlySet<string> = new Set([
  'nox-journal-v1',
  'nox-loot-v1',
  'nox-knowledge-v1',
  'nox-preferences-v1',
  'nox-routes-v1',
  'nox-inventory-accounting-v1',
]);

async function migratingRead(core: NoxBridge['storage'], key: string): Promise<string | null> {
  const stored = await core.get(key);
  if (stored !== null && stored !== undefined) return stored;
  if (!MIGRATED_KEYS.has(key)) return null;
  const local = localStorage.getItem(key);
  if (local === null) return null;
  await core.set(key, local);
  localStorage.removeItem(key);
  return local;
}

export const storageAdapter: StateStorage = {
  getItem(key) {
    const core = nox()?.storage;
    return core ? migratingRead(core, key) : localStorage.getItem(key);
  },
  setItem(key, value) {
    const core = nox()?.storage;
    return core ? core.set(key, value) : localStorage.setItem(key, value);
  },
  removeItem(key) {
    const core = nox()?.storage;
    return core ? core.remove(key) : localStorage.removeItem(key);
  },
};
