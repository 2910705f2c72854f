// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import type { LootItem } from '../accounting/lootItem';
import { useJournal } from '../journal/journalStore';
import { EMPTY_JOURNAL } from '../journal/model';
import { MODE_PROFILES } from '../preferences/preferences';
import type { JsonRecord } from '../shell/bridge';
import { whenLoaded } from '../storage/persistedStore';
import { recognizePicture } from './recognizer';
import { screenEnvironment, setScreenEnvironment, useScreenRecognition } from './screenRecognition';
import { gridPicture, greyPicture } from './testPictures';

const NOW = Date.parse('2026-03-01T12:00:00.000Z');
const SUMMARY = 'Customs\nSurvived\nRaid time 32:15\nExperience 12 450\nPMC killed: 2\nKills 5';

interface Harness {
  texts: string[];
  corrections: JsonRecord[];
  results: string[];
  logged: [string, string][];
  loot: { gridWidth?: number; capacity?: number; items: LootItem[] };
  replaced: [string, unknown[], string][];
}

let harness: Harness;
let ids = 0;

function setUp(overrides: Parameters<typeof setScreenEnvironment>[0] = {}) {
  harness = { texts: [], corrections: [], results: [], logged: [], loot: { items: [] }, replaced: [] };
  const base = screenEnvironment();
  setScreenEnvironment({
    captureLatest: async () => 'asset://latest.png',
    loadPicture: async () => greyPicture(200, 120, 20),
    recognizeText: async (_image, options) => {
      options.onProgress?.(5);
      options.onProgress?.(35);
      options.onProgress?.(100);
      return harness.texts.shift() ?? '';
    },
    releaseEngine: async () => undefined,
    mode: () => MODE_PROFILES.optimized,
    log: (event, detail) => harness.logged.push([event, detail]),
    recordScan: () => undefined,
    recordInventoryCorrection: () => undefined,
    saving: {
      ...base.saving,
      now: () => NOW,
      uuid: () => `id-${(ids += 1)}`,
      applyRaidResult: (result) => harness.results.push(result),
      recordCorrection: async (record) => harness.corrections.push(record),
    },
    backpack: {
      setGridWidth: (width) => (harness.loot.gridWidth = width),
      setCapacity: (capacity) => (harness.loot.capacity = capacity),
      addItem: (item) => harness.loot.items.push(item) > 0,
      replaceContainer: (container, observations, source) => harness.replaced.push([container, [...observations], source]),
    },
    ...overrides,
  });
}

beforeEach(async () => {
  await whenLoaded(useJournal);
  useJournal.setState(EMPTY_JOURNAL);
  useScreenRecognition.getState().close();
  setUp();
});

const state = () => useScreenRecognition.getState();

async function recognize(tab: 'raid' | 'dogtag' | 'death', text: string) {
  state().setTab(tab);
  harness.texts.push(text);
  await state().recognize({ kind: 'capture' });
}

describe('raid summary', () => {
  it('a summary becomes a draft; saved unchanged it is an OCR raid of a new session, with no correction', async () => {
    await recognize('raid', SUMMARY);
    expect(state()).toMatchObject({ busy: false, progress: 0, error: null });
    expect(state().raid?.draft).toMatchObject({ map: 'Таможня', result: 'survived', durationSec: 1935, pmcKills: 2, aiKills: 3 });

    expect(state().saveRaid()).toBe(true);
    const raids = useJournal.getState().activeSession?.raids;
    expect(raids).toEqual([
      expect.objectContaining({
        map: 'Таможня', result: 'survived', durationSec: 1935, pmcKills: 2, aiKills: 3, experience: 12450, lootValue: 0,
        dataQuality: 'ocr', startedAt: new Date(NOW - 1935_000).toISOString(),
      }),
    ]);
    expect(harness.results).toEqual(['survived']);
    await Promise.resolve();
    expect(harness.corrections).toEqual([]);
    // A second press finds nothing more to save.
    expect(state().saveRaid()).toBe(false);
    expect(useJournal.getState().activeSession?.raids).toHaveLength(1);
    expect(harness.results).toHaveLength(1);
  });

  it('a corrected map sends one correction that differs only in the map; the result applied is the saved one', async () => {
    await recognize('raid', SUMMARY);
    state().editRaid({ map: 'Лес', result: 'killed' });
    state().editRaid({ result: 'survived' });
    state().editRaid({ map: 'Лес' });
    state().saveRaid();
    await Promise.resolve();
    expect(harness.corrections).toHaveLength(1);
    const [record] = harness.corrections as [{ original: JsonRecord; corrected: JsonRecord; scenario: string; confidence: number }];
    expect(record).toMatchObject({ scenario: 'raid-summary', confidence: 100, createdAt: new Date(NOW).toISOString() });
    expect(record.corrected).toEqual({ ...record.original, map: 'Лес' });
    expect(record.original.map).toBe('Таможня');
  });

  it('a failing correction call does not stop the saving', async () => {
    setUp({});
    setScreenEnvironment({ saving: { ...screenEnvironment().saving, recordCorrection: () => Promise.reject(new Error('no core')) } });
    await recognize('raid', SUMMARY);
    state().editRaid({ experience: 1 });
    expect(state().saveRaid()).toBe(true);
    expect(useJournal.getState().activeSession?.raids).toHaveLength(1);
  });
});

describe('encounters', () => {
  it('a dog tag without a nickname is not saved until one is typed; the encounter reaches the journal', async () => {
    await recognize('dogtag', 'USEC\nLevel 42');
    expect(state().encounter?.draft.quality.reasons).toEqual(['nicknameMissing']);
    expect(state().saveEncounter()).toBe(false);
    state().editEncounter({ nickname: '  Kestrel_One ' });
    expect(state().saveEncounter()).toBe(true);
    expect(useJournal.getState().encounters).toEqual([
      {
        id: expect.any(String), nickname: 'Kestrel_One', outcome: 'eliminated', observedAt: new Date(NOW).toISOString(),
        level: 42, faction: 'USEC', confidence: 67, source: 'dogtag',
      },
    ]);
    await Promise.resolve();
    // The nickname is never part of a correction: nothing compared changed.
    expect(harness.corrections).toEqual([]);
  });

  it('a changed faction on a death screen sends a correction without nickname or weapon', async () => {
    await recognize('death', 'Killed by: ColdHarbor\nWeapon: SVD\nLevel 20');
    state().editEncounter({ faction: 'BEAR' });
    state().saveEncounter();
    await Promise.resolve();
    expect(harness.corrections).toEqual([
      expect.objectContaining({
        scenario: 'death-screen',
        original: { outcome: 'killed-by', level: 20, prestige: null, faction: 'UNKNOWN' },
        corrected: { outcome: 'killed-by', level: 20, prestige: null, faction: 'BEAR' },
      }),
    ]);
    expect(useJournal.getState().encounters[0]).toMatchObject({ nickname: 'ColdHarbor', weapon: 'SVD', outcome: 'killed-by', source: 'death-screen' });
  });

  it('manual entry gives an empty draft of the tab', () => {
    state().setTab('death');
    state().enterManually();
    expect(state().encounter?.draft).toMatchObject({ nickname: '', outcome: 'killed-by', source: 'death-screen', rawText: 'Entered manually' });
  });
});

describe('failures', () => {
  it('an error is shown and logged as ocr_failure; an abort is silent', async () => {
    setUp({ recognizeText: () => Promise.reject(new Error('engine missing')) });
    await state().recognize({ kind: 'capture' });
    expect(state().error).toEqual({ message: 'engine missing' });
    expect(harness.logged[0]?.[0]).toBe('ocr_failure');
    expect(harness.logged[0]?.[1]).toContain('engine missing');

    let started = false;
    setUp({
      recognizeText: (_image, { signal }) => {
        started = true;
        return new Promise((_, reject) => signal?.addEventListener('abort', () => reject(new DOMException('OCR отменён', 'AbortError'))));
      },
    });
    const running = state().recognize({ kind: 'capture' });
    await vi.waitFor(() => expect(started).toBe(true));
    state().abort();
    await running;
    expect(state()).toMatchObject({ busy: false, progress: 0, error: null, raid: null });
    expect(harness.logged).toEqual([]);
  });

  it('a capture failure shows its text, or the capture error without one', async () => {
    setUp({ captureLatest: () => Promise.reject(new Error('screenshot_not_found')) });
    await state().recognize({ kind: 'capture' });
    expect(state().error).toEqual({ message: 'screenshot_not_found' });
    setUp({ captureLatest: () => Promise.reject(new Error('')) });
    await state().recognize({ kind: 'capture' });
    expect(state().error).toEqual({ message: 'captureFailed', key: 'captureFailed' });
  });

  it('a new attempt discards the one before', async () => {
    let slowRelease: ((text: string) => void) | undefined;
    setUp({ recognizeText: () => new Promise((resolve) => (slowRelease = resolve)) });
    const first = state().recognize({ kind: 'capture' });
    await vi.waitFor(() => expect(slowRelease).toBeDefined());
    setUp();
    harness.texts.push('Woods Survived');
    await state().recognize({ kind: 'capture' });
    slowRelease?.('Factory Killed in action');
    await first;
    expect(state().raid?.draft.map).toBe('Лес');
  });
});

describe('backpack', () => {
  // Twelve 1 × 1 items in a 4 × 3 grid, one catalogue entry they all match.
  const filled = Array.from({ length: 12 }, (_, i) => [i % 4, Math.floor(i / 4)] as [number, number]);
  const picture = gridPicture({ origin: 10, step: 40, columns: 4, rows: 3, filled }, 180);
  const item: ItemFingerprint = { hash: 0n, averageHash: 0n, centerHash: 0n, color: [], itemId: 'bolts', name: 'Bolts', iconUrl: '', width: 1, height: 1, value: 100 };

  const recognizeBackpack = async (mode = MODE_PROFILES.optimized) => {
    setUp({
      mode: () => mode,
      loadPicture: async () => picture,
      loadCatalog: async () => [item],
      recognizePicture: async (p, catalog, threshold) => {
        const result = recognizePicture(p, catalog, { threshold });
        // Every region is taken as matched, as the recogniser says for a clear picture.
        return result && { ...result, regions: result.regions.map((r) => ({ ...r, status: 'matched' as const, candidates: [{ ...item, distance: 0, confidence: 90 }] })) };
      },
    });
    state().setTab('inventory');
    await state().recognize({ kind: 'file', file: new Blob() });
  };

  it('reads signatures of at most the mode\'s limit of chosen regions, in region order', async () => {
    await recognizeBackpack();
    expect(Object.keys(state().backpack?.review.choices ?? {})).toHaveLength(12);
    harness.texts.push(...Array.from({ length: 12 }, () => 'x 5 FIR'));
    await state().readSignatures();
    expect(Object.keys(state().backpack?.review.signals ?? {}).map(Number)).toEqual([0, 1, 2, 3, 4, 5, 6, 7]);
    expect(harness.texts).toHaveLength(4);
  });

  it('"Add" sets the grid, adds the chosen items and replaces the container with their observations', async () => {
    await recognizeBackpack();
    state().choose(1, null);
    harness.texts.push('x 5 FIR', 'x 5 FIR');
    await state().readSignatures();
    state().confirmSignals(0, true);
    state().setContainer('secure');
    const grid = state().backpack?.review.result.grid;
    expect(state().addBackpack()).toBe(true);
    expect(harness.loot).toMatchObject({ gridWidth: grid?.columns, capacity: (grid?.columns ?? 0) * (grid?.rows ?? 0) });
    expect(harness.loot.items).toHaveLength(11);
    expect(harness.loot.items[0]).toMatchObject({ itemId: 'bolts', source: 'ocr', stackCount: 5, foundInRaid: true });
    expect(harness.loot.items[1]).not.toHaveProperty('stackCount');
    const [container, observations, source] = harness.replaced[0] ?? [];
    expect([container, source]).toEqual(['secure', 'manual-ocr']);
    expect(observations?.slice(0, 3)).toEqual([
      expect.objectContaining({ key: 'manual:secure:0:bolts', count: 5, foundInRaid: true, confidence: 90 }),
      expect.objectContaining({ key: 'manual:secure:2:bolts', count: 1, foundInRaid: null }),
      expect.objectContaining({ key: 'manual:secure:3:bolts' }),
    ]);
  });

  it('is refused when the performance mode turns recognition off', async () => {
    await recognizeBackpack(MODE_PROFILES.lite);
    expect(state().error).toEqual({ message: 'inventoryDisabled', key: 'inventoryDisabled' });
    expect(state().backpack).toBeNull();
  });
});
