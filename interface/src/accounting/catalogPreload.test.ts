// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePreferences } from '../preferences/preferencesStore';
import { createCatalogPreload, startCatalogPreload } from './catalogPreload';
import type { FingerprintCatalog } from './itemFingerprint';

const catalogOf = (count: number, total: number): FingerprintCatalog => ({
  version: 'v', total, updatedAt: '2026-01-01T00:00:00.000Z',
  fingerprints: Array.from({ length: count }, (_, i) => ({
    itemId: `i${i}`, name: '', iconUrl: '', width: 1, height: 1, value: 0, hash: 0n, averageHash: 0n, centerHash: 0n, color: [],
  })),
});

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** Attempt times (ms after start) and their arguments, after `ms` have passed. */
async function attempts(answer: (attempt: number) => Promise<FingerprintCatalog>, mode: 'full' | 'optimized' | 'lite', ms = 10_000) {
  const calls: [number, string, number][] = [];
  const preload = createCatalogPreload((language, limit) => {
    calls.push([Date.now() - start, language, limit]);
    return answer(calls.length);
  });
  const start = Date.now();
  preload.restart('ru', mode);
  await vi.advanceTimersByTimeAsync(ms);
  return calls;
}

describe('preloading the fingerprint catalogue', () => {
  it.each([
    ['stops once the catalogue is complete', 'optimized', () => Promise.resolve(catalogOf(3000, 4000)), [[1200, 'ru', 3000]]],
    ['a whole source smaller than the limit is complete', 'full', () => Promise.resolve(catalogOf(900, 900)), [[1200, 'ru', 6000]]],
    ['tries six times 750 ms apart while it stays short', 'full', () => Promise.resolve(catalogOf(10, 4000)),
      [1200, 1950, 2700, 3450, 4200, 4950].map((at) => [at, 'ru', 6000])],
    ['ignores errors and tries again', 'optimized', (attempt: number) => (attempt < 3 ? Promise.reject(new Error('down')) : Promise.resolve(catalogOf(3000, 3000))),
      [1200, 1950, 2700].map((at) => [at, 'ru', 3000])],
    ['loads nothing in the lite mode', 'lite', () => Promise.resolve(catalogOf(0, 0)), []],
  ] as const)('%s', async (_name, mode, answer, expected) => {
    expect(await attempts(answer, mode)).toEqual(expected);
  });

  it('starts over when the game-data language or the mode changes', async () => {
    usePreferences.getState().update({ gameDataLocale: 'en', resourceMode: 'optimized' });
    const calls: [string, number][] = [];
    const stop = startCatalogPreload((language, limit) => {
      calls.push([language, limit]);
      return Promise.resolve(catalogOf(0, 5000));
    });
    await vi.advanceTimersByTimeAsync(1000);
    usePreferences.getState().update({ gameDataLocale: 'zh' });
    await vi.advanceTimersByTimeAsync(1300);
    usePreferences.getState().update({ resourceMode: 'full' });
    await vi.advanceTimersByTimeAsync(1300);
    usePreferences.getState().update({ resourceMode: 'lite' });
    await vi.advanceTimersByTimeAsync(10_000);
    stop();
    expect(calls).toEqual([['zh', 3000], ['zh', 6000]]);
  });
});
