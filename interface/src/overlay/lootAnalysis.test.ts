// The loot analysis on generated loot screens recognised by the real recogniser against the
// sample world of the project's own service, and on hand-made recognitions where the zones meet.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import type { FingerprintCatalog, ItemFingerprint } from '../accounting/itemFingerprint';
import type { Grid } from '../recognition/grid';
import type { PixelPicture } from '../recognition/preprocess';
import { recognizePicture, type RecognitionResult, type RecognizedRegion } from '../recognition/recognizer';
import type { Candidate } from '../recognition/scoring';
import { loadIcons, loadServiceCatalog } from '../recognition/sampleWorld';
import type { FrameIcon } from '../recognition/stashFrameGenerator';
import type { CaptureFrame } from '../shell/bridge';
import { createInventoryScanner, NO_GRID, type ScanSources } from './inventoryScan';
import { analyseLoot, observedItems, qualityOf, withChosenCandidate, type ZoneRecognition } from './lootAnalysis';
import { generateLootScreen } from './lootScreen';
import { lootZones } from './lootZones';
import { combineFrames } from './scanFrames';

const picture = (width: number, height: number, fill: (i: number) => number): PixelPicture => ({
  width,
  height,
  data: Uint8ClampedArray.from({ length: width * height * 4 }, (_, i) => fill(i)),
});

describe('combined frames', () => {
  it('the median of three frames drops what only one of them shows', () => {
    const clean = picture(8, 4, (i) => (i * 7) % 256);
    const withTooltip = { ...clean, data: clean.data.map((value, i) => (i < 48 ? 20 : value)) };
    const combined = combineFrames([clean, withTooltip, { ...clean, data: clean.data.slice() }]);
    expect([...combined.data]).toEqual([...clean.data]);
  });

  it.each([
    ['two frames give the rounded mean', [picture(2, 1, () => 10), picture(2, 1, () => 13)], 12],
    ['frames of different sizes give the first', [picture(2, 1, () => 10), picture(1, 2, () => 90), picture(2, 1, () => 90)], 10],
    ['one frame is itself', [picture(2, 1, () => 33)], 33],
  ])('%s', (_, frames, value) => {
    expect(combineFrames(frames).data[0]).toBe(value);
  });

  it('the first picture standing for every frame is taken as it is, not combined again', () => {
    const still = picture(2, 1, () => 40);
    expect(combineFrames([still, still, still])).toBe(still);
  });
});

describe('zones', () => {
  it('cut the picture into overlapping halves below the top bar', () => {
    expect(lootZones({ width: 1920, height: 1080 })).toEqual([
      { name: 'loot', left: 0, top: 38, right: 1018, bottom: 1053 },
      { name: 'inventory', left: 902, top: 38, right: 1920, bottom: 1053 },
    ]);
  });
});

const candidate = (itemId: string, value: number, extra: Partial<Candidate> = {}): Candidate => ({
  itemId,
  name: itemId,
  iconUrl: '',
  width: 1,
  height: 1,
  value,
  fleaPrice: value,
  distance: 2,
  confidence: 90,
  ...extra,
});

const region = (column: number, row: number, candidates: Candidate[], status: RecognizedRegion['status'] = 'matched'): RecognizedRegion => ({
  column,
  row,
  width: 1,
  height: 1,
  confidence: 90,
  status,
  candidates,
});

function grid(vertical: number[], horizontal: number[]): Grid {
  return { vertical, horizontal, cellWidth: 40, cellHeight: 40, columns: vertical.length - 1, rows: horizontal.length - 1, confidence: 90 };
}

const result = (g: Grid, regions: RecognizedRegion[]): RecognitionResult => ({ grid: g, regions, confidence: 90, timing: { gridMs: 0, matchMs: 0, fallbackMs: 0, totalMs: 0 } });

describe('where the zones overlap', () => {
  // A 1000 × 500 picture: loot zone x 0..530, inventory zone x 470..1000, both from y 18.
  const [loot, inventory] = lootZones({ width: 1000, height: 500 });
  const blank = picture(1, 1, () => 0);

  it.each([
    // Item at x 480..520: equally deep in both zones, the loot zone keeps it.
    ['in the middle', [440, 480, 520], [10, 50], 'loot-1'],
    // Item at x 488..528: deeper inside the inventory zone.
    ['right of the middle', [448, 488, 528], [18, 58], 'inventory-0'],
  ])('an item %s is one item, kept in the zone it lies deeper in', (_, lootLines, inventoryLines, kept) => {
    const zones: ZoneRecognition[] = [
      { zone: loot, picture: blank, result: result(grid(lootLines, [0, 40]), [region(0, 0, [candidate('a', 5000)]), region(1, 0, [candidate('shared', 90_000)])]) },
      { zone: inventory, picture: blank, result: result(grid(inventoryLines, [0, 40]), [region(0, 0, [candidate('shared', 90_000)])]) },
    ];
    const analysis = analyseLoot(1000, 500, zones);
    expect(analysis.items.map((item) => item.id).sort()).toEqual(['loot-0', kept].sort());
    expect(analysis.matched).toBe(2);
    expect(observedItems(analysis)).toEqual([
      { itemId: 'a', count: 1, source: 'loot' },
      { itemId: 'shared', count: 1, source: kept.startsWith('loot') ? 'loot' : 'inventory' },
    ]);
  });

  it('a free cell seen from both zones is one marker, and none lies under an item', () => {
    const zones: ZoneRecognition[] = [
      { zone: loot, picture: blank, result: result(grid([440, 480, 520], [10, 50]), [region(0, 0, [candidate('a', 5000)])]) },
      { zone: inventory, picture: blank, result: result(grid([10, 50, 90], [10, 50]), [region(1, 0, [candidate('b', 5000)])]) },
    ];
    const analysis = analyseLoot(1000, 500, zones);
    expect(analysis.emptyCells).toHaveLength(1);
    expect(analysis.emptyCells[0]?.box.left).toBeCloseTo(48);
  });
});

describe('worth against the backpack', () => {
  const [loot, inventory] = lootZones({ width: 1000, height: 500 });
  const blank = picture(1, 1, () => 0);
  const backpackOf = (regions: RecognizedRegion[], columns = 2): ZoneRecognition => ({
    zone: inventory,
    picture: blank,
    result: result(grid(Array.from({ length: columns + 1 }, (_, i) => 100 + i * 40), [10, 50]), regions),
  });
  const lootOf = (regions: RecognizedRegion[]): ZoneRecognition => ({ zone: loot, picture: blank, result: result(grid([10, 50, 90], [10, 50]), regions) });

  it('a full backpack gets a replacement note on its cheapest item, naming the loot item and the gain', () => {
    const analysis = analyseLoot(1000, 500, [
      lootOf([region(0, 0, [candidate('LEDX', 100_000)])]),
      backpackOf([region(0, 0, [candidate('Bolts', 1000)]), region(1, 0, [candidate('GPU', 50_000)])]),
    ]);
    const byName = new Map(analysis.items.map((item) => [item.item.name, item]));
    expect(analysis.freeCells).toBe(0);
    expect(byName.get('LEDX')).toMatchObject({ worthTaking: true, quality: 'epic' });
    expect(byName.get('Bolts')?.replacement?.text).toBe('LEDX: +₽99\u00a0000');
    expect(byName.get('GPU')?.replacement).toBeUndefined();
  });

  it('free cells make loot worth taking without a note; an unidentified region is worth nothing and takes no advice', () => {
    const analysis = analyseLoot(1000, 500, [
      lootOf([region(0, 0, [candidate('Salewa', 20_000)]), region(1, 0, [candidate('x', 1, { confidence: 50 })], 'unknown')]),
      backpackOf([region(0, 0, [candidate('Bolts', 1000)])], 3),
    ]);
    expect(analysis.freeCells).toBe(2);
    const [salewa, unknown] = analysis.items;
    expect(salewa).toMatchObject({ worthTaking: true, quality: 'uncommon' });
    expect(unknown).toMatchObject({ best: null, value: 0, quality: 'common' });
    expect(unknown?.worthTaking).toBeUndefined();
    expect(analysis.items.some((item) => item.replacement)).toBe(false);
  });

  it.each([
    [120_000, 'legendary'],
    [119_999, 'epic'],
    [60_000, 'epic'],
    [30_000, 'rare'],
    [12_000, 'uncommon'],
    [11_999, 'common'],
  ] as const)('%i ₽ per cell is %s', (perCell, quality) => {
    expect(qualityOf(perCell)).toBe(quality);
  });

  it('a chosen candidate goes first and marks its region matched', () => {
    const zones = [lootOf([region(0, 0, [candidate('a', 10), candidate('b', 20)], 'ambiguous')])];
    const [chosen] = withChosenCandidate(zones, 'loot', 0, 'b');
    expect(chosen?.result?.regions[0]).toMatchObject({ status: 'matched', candidates: [{ itemId: 'b' }, { itemId: 'a' }] });
    expect(analyseLoot(1000, 500, [chosen as ZoneRecognition]).matched).toBe(1);
  });
});

describe('scans of generated loot screens', () => {
  let service: NoxService;
  let prints: ItemFingerprint[];
  let icons: FrameIcon[];

  beforeAll(async () => {
    service = await startNoxService([]);
    prints = await loadServiceCatalog(service.url);
    icons = await loadIcons(prints);
  }, 120_000);
  afterAll(() => service?.close());

  function scannerOver(pictures: Map<string, PixelPicture>, loaded: string[] = []) {
    const catalog: FingerprintCatalog = { version: 'test', total: prints.length, updatedAt: '2026-01-01T00:00:00Z', fingerprints: prints };
    const sources: ScanSources = {
      loadPicture: (_path, url) => {
        loaded.push(url);
        const found = pictures.get(decodeURIComponent(url.replace(/^asset:\/\/localhost\//, '').replace(/\?.*$/, '')));
        return found ? Promise.resolve(found) : Promise.reject(new Error(`no picture at ${url}`));
      },
      loadCatalog: () => Promise.resolve(catalog),
      recognize: (part, loaded) => Promise.resolve(recognizePicture(part, loaded.fingerprints)),
      recognitionEnabled: () => true,
      locale: () => 'ru',
      now: () => performance.now(),
    };
    return createInventoryScanner(sources);
  }
  const frame = (path: string, width: number, height: number): CaptureFrame => ({ path, x: 0, y: 0, width, height, scaleFactor: 1 });

  it('draws a box on every item\'s cells in its zone and a marker on free cells only', async () => {
    const screen = generateLootScreen(icons, { screenWidth: 1920, screenHeight: 1080, seed: 5 });
    const loaded: string[] = [];
    const scanner = scannerOver(new Map([['/tmp/burst-0.png', screen.picture]]), loaded);
    const frames = [0, 1, 2].map(() => frame('/tmp/burst-0.png', 1920, 1080));
    const { analysis, observed } = await scanner.scan(frames, () => undefined);
    // Every load asks for its own copy of the file.
    expect(new Set(loaded).size).toBe(3);

    const px = (box: { left: number; top: number; width: number; height: number }) => ({
      left: Math.round((box.left * 1920) / 100),
      top: Math.round((box.top * 1080) / 100),
      right: Math.round(((box.left + box.width) * 1920) / 100),
      bottom: Math.round(((box.top + box.height) * 1080) / 100),
    });
    const visible = screen.items.filter((item) => !item.covered);
    const boxes = analysis.items.map((item) => ({ zone: item.zone, ...px(item.box), id: item.region.candidates[0]?.itemId }));
    let placed = 0;
    let named = 0;
    for (const item of visible) {
      const box = boxes.find((b) => Math.abs(b.left - item.pixels.left) <= 2 && Math.abs(b.top - item.pixels.top) <= 2 && Math.abs(b.right - item.pixels.right) <= 2);
      if (!box) continue;
      placed += 1;
      expect(box.zone, `${item.zone} ${item.column},${item.row}`).toBe(item.zone);
      if (box.id === item.itemId) named += 1;
    }
    // Floors of what segmentation and naming reach today; the recogniser's own tests measure them.
    expect(placed / visible.length).toBeGreaterThan(0.85);
    expect(named / visible.length).toBeGreaterThan(0.7);
    expect(analysis.matched).toBeGreaterThan(0);
    expect(visible.some((item) => item.zone === 'loot') && visible.some((item) => item.zone === 'inventory')).toBe(true);
    for (const marker of analysis.emptyCells.map((cell) => px(cell.box))) {
      const underItem = screen.items.some((item) => marker.left >= item.pixels.left - 2 && marker.right <= item.pixels.right + 2 && marker.top >= item.pixels.top - 2 && marker.bottom <= item.pixels.bottom + 2);
      expect(underItem).toBe(false);
    }
    const markers = analysis.emptyCells.map((cell) => px(cell.box));
    const marked = screen.emptyCells.filter((cell) => markers.some((m) => Math.abs(m.left - cell.pixels.left) <= 2 && Math.abs(m.top - cell.pixels.top) <= 2));
    expect(marked.length / screen.emptyCells.length).toBeGreaterThan(0.75);
    expect(observed.reduce((sum, entry) => sum + entry.count, 0)).toBe(analysis.matched);
  }, 120_000);

  it('a screen with only the inventory open gives inventory boxes only; one without a grid fails', async () => {
    const screen = generateLootScreen(icons, { screenWidth: 1920, screenHeight: 1080, seed: 8, withoutLoot: true });
    const flat = picture(640, 360, (i) => (i % 4 === 3 ? 255 : 60));
    const scanner = scannerOver(new Map([['/a.png', screen.picture], ['/b.png', flat]]));
    const { analysis } = await scanner.scan([frame('/a.png', 1920, 1080)], () => undefined);
    expect(analysis.items.length).toBeGreaterThan(3);
    expect(new Set(analysis.items.map((item) => item.zone))).toEqual(new Set(['inventory']));
    await expect(scanner.scan([frame('/b.png', 640, 360)], () => undefined)).rejects.toThrow(NO_GRID);
  }, 120_000);

  it('works on a burst\'s frames as they are written: each loaded once, the first one\'s recognition kept when the frames agree', async () => {
    const screen = generateLootScreen(icons, { screenWidth: 1920, screenHeight: 1080, seed: 9 });
    const loaded: string[] = [];
    const scanner = scannerOver(new Map([['/0.png', screen.picture], ['/1.png', screen.picture], ['/2.png', screen.picture]]), loaded);
    const frames = ['/0.png', '/1.png', '/2.png'].map((path) => frame(path, 1920, 1080));
    frames.forEach((written, index) => scanner.frameWritten(index, written));
    const outcome = await scanner.scan(frames, () => undefined);
    expect(loaded.map((url) => url.replace(/\?.*$/, '')).sort()).toEqual(['%2F0.png', '%2F1.png', '%2F2.png'].map((name) => `asset://localhost/${name}`));
    expect(outcome.analysis.items.length).toBeGreaterThan(3);
    // The next burst starts afresh: its frames are loaded again.
    await scanner.scan(frames, () => undefined);
    expect(loaded).toHaveLength(6);
    // Frames the core found the same as the first are taken from it, not loaded.
    frames.forEach((written, index) => scanner.frameWritten(index, written, index === 2));
    const repeated = await scanner.scan(frames, () => undefined);
    expect(loaded.slice(6).map((url) => url.replace(/\?.*$/, '')).sort()).toEqual(['%2F0.png', '%2F1.png'].map((name) => `asset://localhost/${name}`));
    expect(repeated.analysis.items).toEqual(outcome.analysis.items);
  }, 120_000);
});
