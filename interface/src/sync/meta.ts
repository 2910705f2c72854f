// The sync meta record: per account, the cursor applied last and, per entity slot, the server
// revision last seen with the hash of the local value that stands for it.

export const META_KEY = 'nox-cloud-sync-v2-meta';

export interface EntityMeta {
  readonly revision: number;
  readonly hash: string;
}

export interface SyncMeta {
  version: 2;
  account: string;
  deviceId: string;
  cursor: number;
  /** Stored as an object; a map here, since a journal brings tens of thousands of slots. */
  entities: Map<string, EntityMeta>;
}

/** The key of an entity in the meta record's map. */
export function slotKey(domain: string, entityId: string): string {
  return `${domain}\u001f${entityId}`;
}

function readMeta(text: string | null): SyncMeta | null {
  try {
    const stored = JSON.parse(text ?? 'null') as (Partial<Omit<SyncMeta, 'entities'>> & { entities?: unknown }) | null;
    if (stored && stored.version === 2 && typeof stored.account === 'string' && typeof stored.deviceId === 'string') {
      const cursor = Number.isSafeInteger(stored.cursor) && (stored.cursor ?? -1) >= 0 ? (stored.cursor as number) : 0;
      const entities = typeof stored.entities === 'object' && stored.entities !== null ? (stored.entities as Record<string, EntityMeta>) : {};
      return { version: 2, account: stored.account, deviceId: stored.deviceId, cursor, entities: slotMap(Object.entries(entities)) };
    }
  } catch {
    // A damaged record starts over.
  }
  return null;
}

/** The entity map of a record, noting which slots were set since it was last written. */
class SlotMap extends Map<string, EntityMeta> {
  // Set before the constructor's own entries are added: those count as written.
  declare setSinceWrite: Set<string> | undefined;

  override set(slot: string, entry: EntityMeta): this {
    this.setSinceWrite?.add(slot);
    return super.set(slot, entry);
  }
}

function slotMap(entries: Iterable<[string, EntityMeta]> = []): SlotMap {
  const map = new SlotMap(entries);
  map.setSinceWrite = new Set();
  return map;
}

/** Slots per block of the written text: a run rewrites only the blocks holding slots it set. */
const BLOCK = 256;

/**
 * Loads and saves the record. The last record saved is kept with its text, so that a run reads the
 * record (large with a large journal) again only when someone else wrote it, and writes again only
 * the slots that changed.
 */
export function metaRecord(storage: Storage) {
  let saved: { text: string; meta: SyncMeta } | null = null;
  // The written text of the kept record's slots, in its map's order, in blocks.
  let written: { map: SlotMap; slots: string[]; index: Map<string, number>; blocks: (string | null)[] } | null = null;
  const slotText = (slot: string, entry: EntityMeta) => `${JSON.stringify(slot)}:${JSON.stringify({ revision: entry.revision, hash: entry.hash })}`;

  const entitiesText = (entities: SyncMeta['entities']): string => {
    const map = entities instanceof SlotMap && entities.setSinceWrite ? entities : null;
    if (!map || written?.map !== map) {
      const slots = [...entities.keys()];
      written = map && { map, slots, index: new Map(slots.map((slot, position) => [slot, position])), blocks: [] };
    } else {
      for (const slot of map.setSinceWrite ?? []) {
        let position = written.index.get(slot);
        if (position === undefined) {
          position = written.slots.push(slot) - 1;
          written.index.set(slot, position);
        }
        written.blocks[Math.floor(position / BLOCK)] = null;
      }
      // Slots are never removed from a record; should one be, the text is made anew.
      if (written.slots.length !== map.size) written = { map, slots: [...map.keys()], index: new Map([...map.keys()].map((slot, position) => [slot, position])), blocks: [] };
    }
    if (map) map.setSinceWrite = new Set();
    const slots = written?.slots ?? [...entities.keys()];
    const blocks = written?.blocks ?? [];
    for (let block = 0; block * BLOCK < slots.length; block += 1) {
      blocks[block] ??= slots
        .slice(block * BLOCK, (block + 1) * BLOCK)
        .map((slot) => slotText(slot, entities.get(slot) as EntityMeta))
        .join(',');
    }
    return blocks.join(',');
  };

  return {
    /** The record of `account`, or a fresh one (first run, another account, a damaged record). */
    load(account: string, deviceId: string): SyncMeta {
      const text = storage.getItem(META_KEY);
      const kept = saved !== null && saved.text === text ? saved.meta : null;
      // The record handed out changes during the run; one that fails does not save it.
      saved = null;
      const meta = kept ?? readMeta(text);
      return meta?.account === account ? meta : { version: 2, account, deviceId, cursor: 0, entities: slotMap() };
    },
    save(meta: SyncMeta): void {
      const head = JSON.stringify({ version: meta.version, account: meta.account, deviceId: meta.deviceId, cursor: meta.cursor });
      const text = `${head.slice(0, -1)},"entities":{${entitiesText(meta.entities)}}}`;
      storage.setItem(META_KEY, text);
      saved = { text, meta };
    },
  };
}

/** The account of the stored record, if there is one. */
export function storedAccount(storage: Storage): string | null {
  try {
    const stored = JSON.parse(storage.getItem(META_KEY) ?? 'null') as Partial<SyncMeta> | null;
    return typeof stored?.account === 'string' ? stored.account : null;
  } catch {
    return null;
  }
}
