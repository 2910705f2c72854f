// One installation for engine tests: the core's storage, outbox and activity log kept in memory
// with the core's rules, and the account commands sent to a real nox-service over HTTP.

import type { JsonRecord, NoxBridge } from '../shell/bridge';
import { createSyncEngine } from './engine';

class MemoryStorage implements Storage {
  private readonly items = new Map<string, string>();
  get length() {
    return this.items.size;
  }
  clear() {
    this.items.clear();
  }
  getItem(key: string) {
    return this.items.get(key) ?? null;
  }
  key(index: number) {
    return [...this.items.keys()][index] ?? null;
  }
  removeItem(key: string) {
    this.items.delete(key);
  }
  setItem(key: string, value: string) {
    this.items.set(key, value);
  }
}

export async function signUp(serviceUrl: string, email: string): Promise<string> {
  const response = await fetch(`${serviceUrl}/v1/account/desktop/signup`, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ email, password: 'correct horse', display_name: 'Tester', device_id: 'desktop:tests', device_name: 'tests' }),
  });
  if (response.status !== 201) throw new Error(`sign-up answered ${response.status}`);
  return ((await response.json()) as { access_token: string }).access_token;
}

export interface TestDeviceOptions {
  serviceUrl: () => string;
  token: string;
  email: string;
  name: string;
  withoutV2?: boolean;
  /** Called with each exchange, before it is sent (a store written meanwhile, for instance). */
  onExchange?: () => void;
  /** A proxy before the service that refuses larger bodies (bytes), answered as the core reports it. */
  proxyBodyLimit?: number;
}

export function testDevice(options: TestDeviceOptions) {
  const stores = new Map<string, string>();
  const outbox = new Map<string, JsonRecord>();
  const queuedBySlot = new Map<string, string>();
  const activity: JsonRecord[] = [];
  const requests: JsonRecord[] = [];
  const local = new MemoryStorage();
  const send = async (method: string, path: string, body?: unknown) => {
    const response = await fetch(`${options.serviceUrl()}${path}`, {
      method,
      headers: { Authorization: `Bearer ${options.token}`, 'Content-Type': 'application/json' },
      ...(body === undefined ? {} : { body: JSON.stringify(body) }),
    });
    if (!response.ok) throw new Error(`Synchronization API returned ${response.status}`);
    return (await response.json()) as JsonRecord;
  };
  const storage = {
    get: async (key: string) => stores.get(key) ?? null,
    set: async (key: string, value: string) => (stores.set(key, value), null),
    remove: async (key: string) => (stores.delete(key), null),
    importStores: async (records: Record<string, string>) => {
      for (const [key, value] of Object.entries(records)) stores.set(key, value);
      return null;
    },
    // The newest mutation per entity stays, as in the core's outbox.
    queueSyncMutations: async (mutations: readonly JsonRecord[]) => {
      if (mutations.length > 500) throw new Error('too many sync mutations');
      for (const mutation of mutations) {
        const slot = `${String(mutation.domain)}\u001f${String(mutation.entity_id)}`;
        const earlier = queuedBySlot.get(slot);
        if (earlier !== undefined) outbox.delete(earlier);
        outbox.set(String(mutation.mutation_id), mutation);
        queuedBySlot.set(slot, String(mutation.mutation_id));
      }
      return null;
    },
    pendingSyncMutations: async (limit = 500) => {
      const pending: JsonRecord[] = [];
      for (const mutation of outbox.values()) {
        if (pending.length >= Math.min(Math.max(limit, 1), 500)) break;
        pending.push(mutation);
      }
      return pending;
    },
    acknowledgeSyncMutations: async (ids: readonly string[]) => {
      for (const id of ids) {
        const mutation = outbox.get(id);
        if (mutation) queuedBySlot.delete(`${String(mutation.domain)}\u001f${String(mutation.entity_id)}`);
        outbox.delete(id);
      }
      return null;
    },
    failSyncMutations: async () => null,
    syncOutboxCount: async () => outbox.size,
    recordSyncActivity: async (status: string, detail: JsonRecord) => (activity.unshift({ id: activity.length + 1, status, detail }), null),
    syncActivity: async () => activity.slice(0, 20),
  };
  const account = {
    // The profile comes from the service too: unreachable, it fails as the core's does.
    profile: async () => {
      await fetch(`${options.serviceUrl()}/ready`);
      return { email: options.email };
    },
    syncV2: async (request: JsonRecord) => {
      requests.push(request);
      options.onExchange?.();
      if (options.proxyBodyLimit !== undefined && new TextEncoder().encode(JSON.stringify(request)).length > options.proxyBodyLimit) {
        throw new Error('Synchronization API returned 413 Payload Too Large');
      }
      return send('POST', '/v1/account/sync', request);
    },
    sync: async (records: Record<string, string>) => {
      let remote: Record<string, string> = {};
      try {
        remote = (await send('GET', '/v1/account/desktop-state')).records as Record<string, string>;
      } catch {
        // Nothing stored yet.
      }
      return send('PUT', '/v1/account/desktop-state', { records: { ...remote, ...records } });
    },
  };
  const bridge = {
    storage,
    account: options.withoutV2 ? { ...account, syncV2: undefined } : account,
  } as unknown as NoxBridge;
  const events = new EventTarget();
  // Another engine on the same installation: what a reloaded page starts with.
  const newEngine = () =>
    createSyncEngine({
      bridge: () => bridge,
      storage: local,
      device: () => ({ id: `desktop:${options.name}-0000`, name: `NOX Desktop · ${options.name}` }),
      events,
    });
  return { engine: newEngine(), newEngine, stores, outbox, activity, requests, local, events, token: options.token, email: options.email };
}
