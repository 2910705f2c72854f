// A store synchronised as many small entities instead of one text: how its text splits into
// entity values and how changed entities are laid back into it.

/** A split that a splitter keeps: its map changes in place from call to call (read it only). */
export interface KeptSplit {
  entities: ReadonlyMap<string, string>;
  /** The ids whose value may differ from the previous call's (removed ones too); null: any. */
  changed: ReadonlySet<string> | null;
}

export interface EntityCodec {
  /** The sync domain of the entities. */
  domain: string;
  /** The store key the entities live in. */
  storeKey: string;
  /** Whether a remote deletion removes the local entity (otherwise deletions are ignored). */
  appliesDeletions: boolean;
  /** Entity id to value text; null when the text does not parse (nothing of it is synchronised). */
  split(text: string | null): Map<string, string> | null;
  /** A split of the same result that keeps what it read for the next call (one per engine). */
  splitter?(): (text: string | null) => KeptSplit | null;
  /** The store text with the changed entities set (a null value removes one); null when it cannot. */
  applyChanges(text: string | null, changes: ReadonlyMap<string, string | null>): string | null;
  /** The time of a value, to decide which of two edits is later (0 when it has none). */
  time(value: string, updatedAtSeconds: number): number;
}

/** Entity ids longer than the outbox takes (180 bytes) are shortened to a stable digest. */
export function boundedEntityId(prefix: string, parts: readonly string[], digest: (text: string) => string): string {
  const id = `${prefix}:${parts.join(':')}`;
  // A UTF-16 unit is at most 3 bytes of UTF-8: most ids need no encoding to be known short.
  if (id.length * 3 <= 180 || new TextEncoder().encode(id).length <= 180) return id;
  return `${prefix}:#${parts.map(digest).join('')}`;
}

export function parseObject(text: string | null): Record<string, unknown> | null {
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}
