// Injected before the page's scripts to stand in for the desktop core's command channel.
// Storage commands keep values in memory; `__fireIpc` delivers an event as the core would.
(() => {
  const launchUrls = JSON.parse(sessionStorage.getItem('e2e-launch-urls') ?? '[]');
  const stored = new Map();
  const handlers = new Map();
  window.__ipcCalls = [];
  window.__fireIpc = (event, payload) => (handlers.get(event) ?? []).forEach((h) => h({ event, payload }));
  window.__NOX_IPC__ = {
    invoke(cmd, args = {}) {
      window.__ipcCalls.push(cmd);
      if (cmd === 'plugin:deep-link|get_current') return Promise.resolve(launchUrls);
      if (cmd === 'storage_get') return Promise.resolve(stored.get(args.key) ?? null);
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
