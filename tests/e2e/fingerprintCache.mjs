// Runs in the page: the fingerprint catalogue the app keeps in its IndexedDB, with the page time it
// was read at, or null while the app has not written one yet.
export function cachedFingerprints() {
  return new Promise((resolve) => {
    const open = indexedDB.open('nox-fingerprints', 1);
    // Not created by the app yet: leave the creation to it.
    open.onupgradeneeded = () => open.transaction.abort();
    open.onerror = () => resolve(null);
    open.onsuccess = () => {
      const read = open.result.transaction('entries').objectStore('entries').getAll();
      read.onerror = () => resolve(null);
      read.onsuccess = () => {
        const entry = read.result.map((text) => JSON.parse(text)).find((value) => value?.items?.length > 0);
        open.result.close();
        resolve(entry ? { items: entry.items, at: performance.now() } : null);
      };
    };
  });
}
