// Writes of stored keys made by this page, counted per key: a result computed from the stores
// can be reused while the keys it read have not been written since. Only the main window writes
// stores (the core refuses other pages), so its own count sees every change.

const counts = new Map<string, number>();

export function noteStorageWrites(keys: Iterable<string>): void {
  for (const key of keys) counts.set(key, (counts.get(key) ?? 0) + 1);
}

/** A mark of the keys' writes so far; equal marks mean no write in between. */
export function storageWriteMark(keys: Iterable<string>): string {
  return [...keys].map((key) => `${key}:${counts.get(key) ?? 0}`).join(',');
}

// The text last written to each key (null: removed) once the core took it, with that write's
// count; kept only after someone asked for stored texts, so that a page that never does holds
// no copy of a large store.
const written = new Map<string, { count: number; text: string | null }>();
let keepTexts = false;

/**
 * Notes the writes of `records` (a null text removes its key) and, once `done` resolves, keeps
 * their texts as the stored ones until the next write of their keys. A write that fails keeps
 * nothing: the core may hold anything then.
 */
export function noteStoredTexts<T>(records: Readonly<Record<string, string | null>>, done: Promise<T>): Promise<T> {
  const keys = Object.keys(records);
  noteStorageWrites(keys);
  for (const key of keys) written.delete(key);
  const marks = keys.map((key) => counts.get(key) ?? 0);
  return done.then((result) => {
    keys.forEach((key, index) => {
      if (keepTexts && counts.get(key) === marks[index]) written.set(key, { count: marks[index] as number, text: records[key] ?? null });
    });
    return result;
  });
}

/**
 * The key's stored text as this page last wrote it, or undefined when not known (never written
 * here, written since, or a write that failed). From the first call on, written texts are kept.
 */
export function storedText(key: string): string | null | undefined {
  keepTexts = true;
  const known = written.get(key);
  return known && known.count === counts.get(key) ? known.text : undefined;
}
