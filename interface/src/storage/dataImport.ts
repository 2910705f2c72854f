// JSON import of an export: checked whole, merged with the local stores by id, previewed, and
// written as one storage import. Nothing is written before the player confirms; a refused file
// or merge leaves every store as it was.

import { isRecord } from '../shell/looseValues';
import { nox } from '../shell/bridge';
import { noteStorageWrites, storageWriteMark } from '../shell/storageWrites';
import { readingWritten, storageAdapter } from './adapter';
import { ImportRefusal } from './dataTransferText';
import { checkEnvelope, checkExportDocument, EXPORTED_STORES, type Envelope, type ExportedStore } from './importValidation';
import { heldEnvelope, rehydrateStores } from './persistedStore';

type Json = Record<string, unknown>;

/** The stored envelope of each exported store; a missing or unreadable one is absent. */
export type LocalStores = Map<ExportedStore, Envelope>;

export async function readLocalStores(keys: readonly ExportedStore[] = EXPORTED_STORES): Promise<LocalStores> {
  // In the desktop app only this window writes stores, so one loaded here holds what it stored:
  // only the others are read, and parsed, again. Local storage may change under another tab.
  const inApp = nox()?.storage !== undefined;
  const stored = await Promise.all(keys.map((key) => (inApp ? heldEnvelope(key) : null) ?? storageAdapter.getItem(key)));
  const stores: LocalStores = new Map();
  keys.forEach((key, index) => {
    const value = stored[index];
    let envelope: unknown = value;
    if (typeof value === 'string') {
      try {
        envelope = JSON.parse(value);
      } catch {
        // An unreadable local store counts as empty: the import replaces it.
        return;
      }
    }
    if (isRecord(envelope) && isRecord(envelope.state)) stores.set(key, envelope as Envelope);
  });
  return stores;
}

const idOf = (entry: unknown): string | null => (isRecord(entry) && typeof entry.id === 'string' ? entry.id : null);
const listOf = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);

/** Local entries, then imported ones; an imported entry takes the place of the local one with its id. */
export function mergeById(local: unknown, imported: unknown): unknown[] {
  const merged = new Map<string, unknown>();
  for (const entry of [...listOf(local), ...listOf(imported)]) {
    const id = idOf(entry);
    if (id !== null) merged.set(id, entry);
  }
  return [...merged.values()];
}

export function mergeState(key: ExportedStore, local: Json, imported: Json): Json {
  const overlaid = { ...local, ...imported };
  switch (key) {
    case 'nox-journal-v1':
      return {
        ...overlaid,
        activeSession: local.activeSession ?? imported.activeSession ?? null,
        history: mergeById(local.history, imported.history),
        encounters: mergeById(local.encounters, imported.encounters),
      };
    case 'nox-loot-v1':
      return { ...overlaid, items: mergeById(local.items, imported.items) };
    case 'nox-knowledge-v1':
      return { ...overlaid, records: { ...(isRecord(local.records) ? local.records : {}), ...(isRecord(imported.records) ? imported.records : {}) } };
    default:
      return overlaid;
  }
}

export interface ImportPreview {
  sessions: number;
  encounters: number;
  items: number;
  records: number;
  /** Imported ids that replace local entries. */
  matches: number;
  /** Local waypoints replaced by the imported list, when the file carries routes and some exist. */
  routes: { local: number; imported: number } | null;
}

function countMatches(local: unknown[], imported: unknown[]): number {
  const ids = new Set(local.map(idOf));
  return imported.filter((entry) => {
    const id = idOf(entry);
    return id !== null && ids.has(id);
  }).length;
}

export function importPreview(imported: ReadonlyMap<ExportedStore, Envelope>, local: LocalStores): ImportPreview {
  const stateOf = (stores: ReadonlyMap<ExportedStore, Envelope>, key: ExportedStore): Json => stores.get(key)?.state ?? {};
  const journal = stateOf(imported, 'nox-journal-v1');
  const localJournal = stateOf(local, 'nox-journal-v1');
  const sessionsOf = (state: Json) => [...listOf(state.history), ...(isRecord(state.activeSession) ? [state.activeSession] : [])];
  const loot = listOf(stateOf(imported, 'nox-loot-v1').items);
  const records = stateOf(imported, 'nox-knowledge-v1').records;
  const recordKeys = isRecord(records) ? Object.keys(records) : [];
  const localRecords = stateOf(local, 'nox-knowledge-v1').records;
  const localWaypoints = listOf(stateOf(local, 'nox-routes-v1').waypoints).length;
  return {
    sessions: sessionsOf(journal).length,
    encounters: listOf(journal.encounters).length,
    items: loot.length,
    records: recordKeys.length,
    matches:
      countMatches(sessionsOf(localJournal), sessionsOf(journal)) +
      countMatches(listOf(localJournal.encounters), listOf(journal.encounters)) +
      countMatches(listOf(stateOf(local, 'nox-loot-v1').items), loot) +
      recordKeys.filter((key) => isRecord(localRecords) && key in localRecords).length,
    routes:
      imported.has('nox-routes-v1') && localWaypoints > 0
        ? { local: localWaypoints, imported: listOf(stateOf(imported, 'nox-routes-v1').waypoints).length }
        : null,
  };
}

/** The texts to store, key by key, after merging each imported store into the local one and checking the result. */
export function mergedRecords(imported: ReadonlyMap<ExportedStore, Envelope>, local: LocalStores): Record<string, string> {
  const records: Record<string, string> = {};
  for (const [key, envelope] of imported) {
    const merged = { ...envelope, state: mergeState(key, local.get(key)?.state ?? {}, envelope.state) };
    checkEnvelope(key, merged);
    records[key] = JSON.stringify(merged);
  }
  return records;
}

/** Reads and checks an export file's text; throws the refusal (or the parse error) it meets. */
export function parseExport(text: string): Map<ExportedStore, Envelope> {
  return checkExportDocument(JSON.parse(text));
}

export interface JsonImportPlan {
  kind: 'json';
  preview: ImportPreview;
  stores: Map<ExportedStore, Envelope>;
  /** The checked merge with the local stores as the preview read them, and their write mark then. */
  merged: { records: Record<string, string>; mark: string };
}

/**
 * Everything the confirmation needs; the merge is checked now so a refusal comes before it. The
 * local stores are read while the file is: both take long for a large journal.
 */
export async function planJsonImport(file: string | PromiseLike<string>): Promise<JsonImportPlan> {
  const mark = storageWriteMark(EXPORTED_STORES);
  const [text, local] = await Promise.all([file, readLocalStores()]);
  const stores = parseExport(text);
  const records = mergedRecords(stores, local);
  return { kind: 'json', preview: importPreview(stores, local), stores, merged: { records, mark } };
}

/**
 * Merges with the local stores as they are now and writes the result as one import. In the
 * desktop app the preview's merge stands while this window has not written those stores since
 * (a journal is read through the core at some cost); local storage may change under another tab.
 */
export async function applyJsonImport(plan: JsonImportPlan): Promise<void> {
  const unchanged = nox()?.storage?.importStores !== undefined && storageWriteMark(EXPORTED_STORES) === plan.merged.mark;
  await writeStores(unchanged ? plan.merged.records : mergedRecords(plan.stores, await readLocalStores([...plan.stores.keys()])));
}

/**
 * Writes every record or none: one storage import through the core, or local storage with the
 * earlier texts put back when a write fails. The stores that are open then reload the new texts,
 * so nothing they write before the window reloads can undo the import.
 */
export async function writeStores(records: Record<string, string>): Promise<void> {
  const core = nox()?.storage;
  noteStorageWrites(Object.keys(records));
  if (core?.importStores) {
    await core.importStores(records);
  } else {
    const earlier = Object.keys(records).map((key) => [key, localStorage.getItem(key)] as const);
    try {
      for (const [key, value] of Object.entries(records)) localStorage.setItem(key, value);
    } catch (error) {
      for (const [key, value] of earlier) {
        if (value === null) localStorage.removeItem(key);
        else localStorage.setItem(key, value);
      }
      throw error;
    }
  }
  await readingWritten(records, () => rehydrateStores(Object.keys(records)));
}

/** The refusal's text in the interface's language, or null for a file that is simply damaged. */
export function refusalMessage(error: unknown): string | null {
  return error instanceof ImportRefusal ? error.localized() : null;
}
