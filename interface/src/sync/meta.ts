// The sync meta record: per account, the cursor applied last and, per entity slot, the server
// revision last seen with the hash of the local value that stands for it.

export const META_KEY = 'nox-cloud-sync-v2-meta';

export interface EntityMeta {
  revision: number;
  hash: string;
}

export interface SyncMeta {
  version: 2;
  account: string;
  deviceId: string;
  cursor: number;
  entities: Record<string, EntityMeta>;
}

/** The key of an entity in the meta record's map. */
export function slotKey(domain: string, entityId: string): string {
  return `${domain}\u001f${entityId}`;
}

export function loadMeta(account: string, deviceId: string, storage: Storage): SyncMeta {
  try {
    const stored = JSON.parse(storage.getItem(META_KEY) ?? 'null') as Partial<SyncMeta> | null;
    if (stored && stored.version === 2 && stored.account === account && typeof stored.deviceId === 'string') {
      const cursor = Number.isSafeInteger(stored.cursor) && (stored.cursor ?? -1) >= 0 ? (stored.cursor as number) : 0;
      const entities = typeof stored.entities === 'object' && stored.entities !== null ? stored.entities : {};
      return { version: 2, account, deviceId: stored.deviceId, cursor, entities: { ...entities } };
    }
  } catch {
    // A damaged record starts over.
  }
  return { version: 2, account, deviceId, cursor: 0, entities: {} };
}

export function saveMeta(meta: SyncMeta, storage: Storage): void {
  storage.setItem(META_KEY, JSON.stringify(meta));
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
