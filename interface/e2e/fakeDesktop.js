// Injected before the page's scripts to stand in for the desktop core's command channel.
// Storage commands keep values in memory (seeded from session storage's "e2e-stored");
// `__fireIpc` delivers an event as the core would.
(() => {
  const launchUrls = JSON.parse(sessionStorage.getItem('e2e-launch-urls') ?? '[]');
  const stored = new Map(Object.entries(JSON.parse(sessionStorage.getItem('e2e-stored') ?? '{}')));
  // Reads of these keys answer only after `__releaseReads()`, as a slow core would.
  const heldKeys = new Set(JSON.parse(sessionStorage.getItem('e2e-held-keys') ?? '[]'));
  let releaseReads;
  const readsReleased = new Promise((resolve) => (releaseReads = resolve));
  window.__releaseReads = () => releaseReads();
  window.__storedValue = (key) => stored.get(key) ?? null;
  const handlers = new Map();
  window.__ipcCalls = [];
  window.__fireIpc = (event, payload) => (handlers.get(event) ?? []).forEach((h) => h({ event, payload }));
  window.__NOX_IPC__ = {
    invoke(cmd, args = {}) {
      window.__ipcCalls.push(cmd);
      if (cmd === 'plugin:deep-link|get_current') return Promise.resolve(launchUrls);
      if (cmd === 'storage_get') {
        const value = stored.get(args.key) ?? null;
        return heldKeys.has(args.key) ? readsReleased.then(() => value) : Promise.resolve(value);
      }
      if (cmd === 'storage_set') stored.set(args.key, args.value);
      return Promise.resolve(null);
    },
    listen(event, handler) {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return Promise.resolve(() => handlers.set(event, handlers.get(event).filter((h) => h !== handler)));
    },
    emit: () => Promise.resolve(),
  };
})();
