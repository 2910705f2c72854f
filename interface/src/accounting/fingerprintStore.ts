// Where the fingerprint catalogue cache lives: IndexedDB, outside local storage, whose few
// megabytes every persisted store shares. The desktop web view keeps IndexedDB for the app's
// origin across restarts as a browser does. Tests keep it in local storage, Node in memory.

export interface TextStore {
  get(key: string): Promise<string | null>;
  set(key: string, value: string): Promise<void>;
  remove(key: string): Promise<void>;
  keys(): Promise<string[]>;
}

/** A Storage object (local storage in tests, a memory store in Node) as a text store. */
export function storageTextStore(storage: Storage): TextStore {
  return {
    get: (key) => Promise.resolve(storage.getItem(key)),
    set: (key, value) => Promise.resolve(storage.setItem(key, value)),
    remove: (key) => Promise.resolve(storage.removeItem(key)),
    keys: () => Promise.resolve(Array.from({ length: storage.length }, (_, index) => storage.key(index) ?? '')),
  };
}

/** A store that lasts as long as the object: where no IndexedDB exists (Node). */
export function memoryTextStore(): TextStore {
  const values = new Map<string, string>();
  return {
    get: (key) => Promise.resolve(values.get(key) ?? null),
    set: (key, value) => Promise.resolve(void values.set(key, value)),
    remove: (key) => Promise.resolve(void values.delete(key)),
    keys: () => Promise.resolve([...values.keys()]),
  };
}

const DATABASE = 'nox-fingerprints';
const TABLE = 'entries';

function request<T>(run: (table: IDBObjectStore) => IDBRequest<T>, mode: IDBTransactionMode, database: Promise<IDBDatabase>): Promise<T> {
  return database.then(
    (db) =>
      new Promise<T>((resolve, reject) => {
        const transaction = db.transaction(TABLE, mode);
        const pending = run(transaction.objectStore(TABLE));
        transaction.oncomplete = () => resolve(pending.result);
        transaction.onerror = () => reject(transaction.error ?? new Error('IndexedDB request failed'));
        transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB request aborted'));
      }),
  );
}

/** The page's IndexedDB database for the cache; opened on first use. */
export function indexedDbTextStore(factory: IDBFactory): TextStore {
  let opened: Promise<IDBDatabase> | null = null;
  const database = () => {
    opened ??= new Promise<IDBDatabase>((resolve, reject) => {
      const open = factory.open(DATABASE, 1);
      open.onupgradeneeded = () => open.result.createObjectStore(TABLE);
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error ?? new Error('IndexedDB unavailable'));
    });
    // A failed open is tried again next time.
    opened.catch(() => {
      opened = null;
    });
    return opened;
  };
  return {
    get: async (key) => {
      const value = await request((table) => table.get(key) as IDBRequest<unknown>, 'readonly', database());
      return typeof value === 'string' ? value : null;
    },
    set: async (key, value) => {
      await request((table) => table.put(value, key), 'readwrite', database());
    },
    remove: async (key) => {
      await request((table) => table.delete(key), 'readwrite', database());
    },
    keys: async () => (await request((table) => table.getAllKeys(), 'readonly', database())).map(String),
  };
}
