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
      return { version: 2, account: stored.account, deviceId: stored.deviceId, cursor, entities: new Map(Object.entries(entities)) };
    }
  } catch {
    // A damaged record starts over.
  }
  return null;
}

/**
 * Loads and saves the record. The last record saved is kept with its text, so that a run reads the
 * record (large with a large journal) again only when someone else wrote it, and writes again only
 * the slots that changed.
 */
export function metaRecord(storage: Storage) {
  let saved: { text: string; meta: SyncMeta } | null = null;
  const slotTexts = new Map<string, { entry: EntityMeta; text: string }>();
  const slotText = (slot: string, entry: EntityMeta) => {
    const known = slotTexts.get(slot);
    if (known?.entry === entry) return known.text;
    const text = `${JSON.stringify(slot)}:${JSON.stringify({ revision: entry.revision, hash: entry.hash })}`;
    slotTexts.set(slot, { entry, text });
    return text;
  };
  return {
    /** The record of `account`, or a fresh one (first run, another account, a damaged record). */
    load(account: string, deviceId: string): SyncMeta {
      const text = storage.getItem(META_KEY);
      const kept = saved !== null && saved.text === text ? saved.meta : null;
      // The record handed out changes during the run; one that fails does not save it.
      saved = null;
      const meta = kept ?? readMeta(text);
      return meta?.account === account ? meta : { version: 2, account, deviceId, cursor: 0, entities: new Map() };
    },
    save(meta: SyncMeta): void {
      const head = JSON.stringify({ version: meta.version, account: meta.account, deviceId: meta.deviceId, cursor: meta.cursor });
      const slots: string[] = [];
      for (const [slot, entry] of meta.entities) slots.push(slotText(slot, entry));
      for (const slot of slotTexts.keys()) if (!meta.entities.has(slot)) slotTexts.delete(slot);
      const text = `${head.slice(0, -1)},"entities":{${slots.join(',')}}}`;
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
