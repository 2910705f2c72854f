// A stand-in for the core's key-value storage in store tests.
import { vi } from 'vitest';
import type { NoxBridge } from '../shell/bridge';

// The core's key-value storage as the bridge shows it, with control over when reads answer.
export function fakeCore(initial: Record<string, string> = {}) {
  const data = new Map(Object.entries(initial));
  const writes: [string, string][] = [];
  let hold: ((release: () => void) => void) | null = null;
  const storage = {
    get: vi.fn(async (key: string) => {
      const value = data.get(key) ?? null;
      if (hold) await new Promise<void>((release) => hold?.(release));
      return value;
    }),
    set: vi.fn(async (key: string, value: string) => {
      writes.push([key, value]);
      data.set(key, value);
      return null;
    }),
    remove: vi.fn(async (key: string) => {
      data.delete(key);
      return null;
    }),
    // All records or none, as the core's one transaction writes them.
    importStores: vi.fn(async (records: Record<string, string>) => {
      for (const [key, value] of Object.entries(records)) {
        writes.push([key, value]);
        data.set(key, value);
      }
      return null;
    }),
  };
  window.nox = { storage } as unknown as NoxBridge;
  return {
    data,
    writes,
    storage,
    holdReads(onRead: (release: () => void) => void) {
      hold = onRead;
    },
  };
}

