// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { fingerprintPicture } from '../accounting/fingerprint';
import { setAccountingEnvironment, useInventoryAccounting } from '../accounting/accountingStore';
import { emptyAccounting } from '../accounting/inventoryAccounting';
import type { FingerprintCatalog } from '../accounting/itemFingerprint';
import type { PixelPicture } from './preprocess';
import { recognizePicture } from './recognizer';
import { cropRegion } from './segmentation';
import {
  createStashSync, fnv1a, type StashSyncDependencies, type StashSyncState,
} from './stashSync';
import { CAPTURE_UNAVAILABLE, NOTHING_CONFIRMED, UNAVAILABLE_IN_LITE } from './stashSyncFailures';
import { gridPicture } from './testPictures';

// Two stash pages: the same item at cell (1, 0); the second page also shows one at (3, 1).
const pages: Record<string, PixelPicture> = {
  one: gridPicture({ origin: 10, step: 40, columns: 4, rows: 2, filled: [[1, 0]] }, 180),
  two: gridPicture({ origin: 10, step: 40, columns: 4, rows: 2, filled: [[1, 0], [3, 1]] }, 180),
};

function catalogFor(picture: PixelPicture): FingerprintCatalog {
  const result = recognizePicture(picture, []);
  const region = result?.regions[0];
  if (!result || !region) throw new Error('no region');
  const print = fingerprintPicture(cropRegion(picture, region, result.grid));
  return { version: '1', total: 1, updatedAt: '', fingerprints: [{ ...print, itemId: 'item-a', name: 'Bolts', iconUrl: '', width: 1, height: 1, value: 100 }] };
}
const catalog = catalogFor(pages.one as PixelPicture);

interface Harness {
  deps: StashSyncDependencies;
  states: StashSyncState[];
  logged: [string, string][];
  captured: number[];
  loads: [string, string][];
  cursor: { x: number; y: number };
  page: { name: string };
  lite: { on: boolean };
}

function harness(overrides: Partial<StashSyncDependencies> = {}): Harness {
  const h: Harness = {
    states: [], logged: [], captured: [], loads: [], cursor: { x: 75, y: 25 }, page: { name: 'one' }, lite: { on: false },
    deps: null as unknown as StashSyncDependencies,
  };
  h.deps = {
    cursorPosition: () => Promise.resolve({ ...h.cursor }),
    captureFrame: (slot) => {
      h.captured.push(slot);
      return Promise.resolve({ path: `/c/stash-sync-${slot}.png`, url: `asset://frame-${h.page.name}.png`, width: 180, height: 180 });
    },
    loadPicture: (path, url) => {
      h.loads.push([path, url]);
      return Promise.resolve(pages[h.page.name] as PixelPicture);
    },
    loadCatalog: () => Promise.resolve(catalog),
    recognize: (picture, loaded) => Promise.resolve(recognizePicture(picture, loaded.fingerprints)),
    recognizeText: () => Promise.resolve('x3 Found in raid'),
    accounting: () => useInventoryAccounting.getState(),
    recognitionEnabled: () => !h.lite.on,
    dispatch: (state) => h.states.push(state),
    log: (event, detail) => h.logged.push([event, detail]),
    now: () => 1_700_000_000_000,
    setInterval: () => 'timer',
    clearInterval: () => {},
    ...overrides,
  };
  return h;
}

const session = () => useInventoryAccounting.getState().sync;

beforeEach(() => {
  setAccountingEnvironment({ now: () => 1_700_000_000_000, uuid: () => 'sync', saveSnapshot: () => Promise.resolve(null), writeOwnedCounts: () => {} });
  useInventoryAccounting.setState({ ...emptyAccounting(), sync: null });
});

describe('stash synchronisation', () => {
  it('hovering one item for ten ticks gives one observation and nine duplicate frames', async () => {
    const h = harness();
    const sync = createStashSync(h.deps);
    // The first tick runs at once with the toggle.
    await sync.toggle();
    await sync.frame();
    for (let tick = 1; tick < 10; tick += 1) await sync.frame();
    expect(Object.keys(session()?.observations ?? {})).toHaveLength(1);
    expect(session()).toMatchObject({ frames: 10, duplicates: 9 });
    // Frames are captured only when the cursor moved to another cell.
    expect(h.captured).toEqual([0]);
    expect(h.states).toEqual([{ status: 'started' }]);
  });

  it('fills an observation from the best candidate and the caption, and moving over the same item adds nothing', async () => {
    const h = harness();
    const sync = createStashSync(h.deps);
    await sync.toggle();
    await sync.frame();
    h.cursor = { x: 88, y: 45 };
    await sync.frame();
    const observations = Object.values(session()?.observations ?? {});
    expect(observations).toHaveLength(1);
    const [observation] = observations;
    const page = fnv1a('1:0:1:1:item-a');
    expect(observation).toMatchObject({
      itemId: 'item-a', name: 'Bolts', count: 3, foundInRaid: true, container: 'stash', pageKey: page, column: 1, row: 0,
      observedAt: '2023-11-14T22:13:20.000Z',
    });
    expect(observation?.key).toBe(`${page}:1:0:${observation?.visualKey}`);
    expect(session()).toMatchObject({ frames: 2, duplicates: 1 });
    expect(h.captured).toEqual([0, 1]);
    expect(h.loads[0]).toEqual(['/c/stash-sync-0.png', 'asset://frame-one.png?t=1700000000000']);
  });

  it('the same item on two stash pages gives two observations', async () => {
    const h = harness();
    const sync = createStashSync(h.deps);
    await sync.toggle();
    await sync.frame();
    h.page.name = 'two';
    h.cursor = { x: 85, y: 40 };
    await sync.frame();
    const observations = Object.values(session()?.observations ?? {});
    expect(observations.map((item) => item.pageKey)).toEqual([fnv1a('1:0:1:1:item-a'), fnv1a('1:0:1:1:item-a|3:1:1:1:item-a')]);
  });

  it('scales the cursor into picture pixels and skips empty cells as plain frames', async () => {
    const h = harness({
      captureFrame: () => Promise.resolve({ path: '/c/stash-sync-0.png', url: 'asset://f.png', width: 360, height: 360 }),
    });
    const sync = createStashSync(h.deps);
    // (150, 50) on a frame twice the picture's size is (75, 25): the item.
    h.cursor = { x: 150, y: 50 };
    await sync.toggle();
    await sync.frame();
    expect(Object.keys(session()?.observations ?? {})).toHaveLength(1);
    // (30, 30) is the empty cell (0, 0).
    h.cursor = { x: 30, y: 30 };
    await sync.frame();
    expect(session()).toMatchObject({ frames: 2, duplicates: 0 });
  });

  it('a caption that cannot be read counts one item with the mark unknown', async () => {
    const h = harness({ recognizeText: () => Promise.reject(new Error('engine down')) });
    const sync = createStashSync(h.deps);
    await sync.toggle();
    await sync.frame();
    expect(Object.values(session()?.observations ?? {})[0]).toMatchObject({ count: 1, foundInRaid: null });
  });

  it('stopping reports the counted items; with nothing confirmed the previous snapshot stays', async () => {
    const h = harness();
    const sync = createStashSync(h.deps);
    await sync.toggle();
    await sync.frame();
    await sync.toggle();
    expect(h.states.at(-1)).toEqual({ status: 'stopped', items: 3 });
    expect(useInventoryAccounting.getState().snapshots.stash?.items).toHaveLength(1);

    h.cursor = { x: 30, y: 30 };
    await sync.toggle();
    await sync.frame();
    await sync.toggle();
    expect(h.states.at(-1)).toEqual({ status: 'error', message: NOTHING_CONFIRMED });
    expect(useInventoryAccounting.getState().snapshots.stash?.items).toHaveLength(1);
  });

  it('a failed save is reported and the session stays open', async () => {
    setAccountingEnvironment({ saveSnapshot: () => Promise.reject(new Error('disk full')), writeOwnedCounts: () => {} });
    const h = harness();
    const sync = createStashSync(h.deps);
    await sync.toggle();
    await sync.frame();
    await sync.toggle();
    expect(h.states.at(-1)).toEqual({ status: 'error', message: 'disk full' });
    expect(session()).not.toBeNull();
  });

  it('refuses in Lite mode and starts nothing', async () => {
    const h = harness();
    h.lite.on = true;
    const sync = createStashSync(h.deps);
    await sync.toggle();
    expect(h.states).toEqual([{ status: 'error', message: UNAVAILABLE_IN_LITE }]);
    expect(session()).toBeNull();
    expect(sync.running()).toBe(false);
  });

  it('logs a frame that cannot capture and goes on', async () => {
    const h = harness({ cursorPosition: undefined });
    const sync = createStashSync(h.deps);
    await sync.toggle();
    await sync.frame();
    expect(h.logged).toEqual([['stash_sync_frame_failure', CAPTURE_UNAVAILABLE]]);
    expect(sync.running()).toBe(true);
  });

  it('a frame that finds no grid counts as a duplicate', async () => {
    const h = harness({ recognize: () => Promise.resolve(null) });
    const sync = createStashSync(h.deps);
    await sync.toggle();
    await sync.frame();
    expect(session()).toMatchObject({ frames: 1, duplicates: 1 });
  });
});
