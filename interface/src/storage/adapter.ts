// One storage adapter for every persisted store: the core's key-value storage inside the desktop
// app, the browser's local storage otherwise. The test for the core is made on every call so the
// same adapter serves the main window, the overlay page and the plain-browser build.

import type { StateStorage } from 'zustand/middleware';
import { nox, publishBridge, type NoxBridge } from '../shell/bridge';
import { noteStorageWrites } from '../shell/storageWrites';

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

// Texts just written, answered once to the stores reloading them instead of reading them back.
const justWritten = new Map<string, string>();

// A store whose module loads before the page's boot module ran (bundlers may order shared chunks
// so) still reads through the core: the bridge is published on first use, never missed.
const coreStorage = () => (nox() ?? publishBridge())?.storage;

export const storageAdapter: StateStorage = {
  getItem(key) {
    const written = justWritten.get(key);
    if (written !== undefined) return written;
    const core = coreStorage();
    return core ? migratingRead(core, key) : localStorage.getItem(key);
  },
  setItem(key, value) {
    noteStorageWrites([key]);
    const core = coreStorage();
    return core ? core.set(key, value) : localStorage.setItem(key, value);
  },
  removeItem(key) {
    noteStorageWrites([key]);
    const core = coreStorage();
    return core ? core.remove(key) : localStorage.removeItem(key);
  },
};

/** Runs `reload` with reads of the given keys answered from `records`, which were just stored. */
export async function readingWritten<T>(records: Record<string, string>, reload: () => Promise<T>): Promise<T> {
  for (const [key, text] of Object.entries(records)) justWritten.set(key, text);
  try {
    return await reload();
  } finally {
    justWritten.clear();
  }
}
