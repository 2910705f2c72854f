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
