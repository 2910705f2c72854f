import { describe, expect, it } from 'vitest';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import { fingerprintKey, fingerprintPicture as fingerprintPictureOf } from '../accounting/fingerprint';
import { detectGrid, lattice } from './grid';
import { recognizePicture } from './recognizer';
import { regionStatus } from './scoring';
import { cropRegion, regionAt } from './segmentation';
import { gridPicture } from './testPictures';

describe('grid detection', () => {
  it('finds equally spaced lines inside a margin with confidence 100', () => {
    const grid = detectGrid(gridPicture({ origin: 20, step: 40, columns: 5, rows: 4 }, 240));
    expect(grid).toMatchObject({
      vertical: [20, 60, 100, 140, 180, 220],
      horizontal: [20, 60, 100, 140, 180],
      cellWidth: 40,
      cellHeight: 40,
      columns: 5,
      rows: 4,
      confidence: 100,
    });
  });

  it('keeps the longer run of equally spaced lines when a middle line is not drawn', () => {
    // Lines at 20, 60, [100 missing], 140, 180, 220, 260: the chain breaks at the gap.
    const grid = detectGrid(gridPicture({ origin: 20, step: 40, columns: 6, rows: 3, missingVertical: [2] }, 300));
    expect(grid?.vertical).toEqual([140, 180, 220, 260]);
    expect(grid?.columns).toBe(3);
  });

  it.each([
    ['too small a picture', { width: 31, height: 100, data: new Uint8ClampedArray(31 * 100 * 4) }],
    ['a wrong data length', { width: 100, height: 100, data: new Uint8ClampedArray(10) }],
    ['a plain picture', { width: 100, height: 100, data: new Uint8ClampedArray(100 * 100 * 4).fill(128) }],
  ])('has no grid for %s', (_name, picture) => {
    expect(detectGrid(picture)).toBeNull();
    expect(recognizePicture(picture, [])).toBeNull();
  });

  it('takes the median gap of at least 8 as the step and tolerates 28 % of it', () => {
    // Lines 3 apart are ignored for the step; 0, 50, 101 (1 off), 150 chain; 214 is 14 off 200 (> 28 % of 50 is 14) — accepted at the limit.
    expect(lattice([0, 3, 50, 101, 150, 214])).toEqual([0, 50, 101, 150, 214]);
    expect(lattice([0, 50, 100, 165])).toEqual([0, 50, 100]);
    expect(lattice([0, 4])).toEqual([]);
  });

  it('keeps the regular chain of strong lines when icon edges and borders add lines between them', () => {
    // Grid lines every 63 (strength 20) with weaker lines from icons and a panel border between.
    const lines = [-40, 0, 22, 30, 63, 90, 126, 150, 160, 189, 220, 252];
    const strengths = lines.map((line) => (line >= 0 && line % 63 === 0 ? 20 : 4));
    expect(lattice(lines, strengths)).toEqual([0, 63, 126, 189, 252]);
  });
});

describe('segmentation', () => {
  const base = { origin: 10, step: 40, columns: 4, rows: 2 };
  const segments = (extra: object) => recognizePicture(gridPicture({ ...base, ...extra }, 180), [])?.regions.map(({ column, row, width, height }) => ({ column, row, width, height }));

  it('joins two occupied neighbours without a line into one 2 × 1 region', () => {
    expect(segments({ filled: [[1, 0], [2, 0]], open: [{ column: 2, row: 0, axis: 'x' }] })).toEqual([{ column: 1, row: 0, width: 2, height: 1 }]);
  });

  it('keeps two occupied neighbours with a drawn line as two 1 × 1 regions', () => {
    expect(segments({ filled: [[1, 0], [2, 0]] })).toEqual([
      { column: 1, row: 0, width: 1, height: 1 },
      { column: 2, row: 0, width: 1, height: 1 },
    ]);
  });

  it('keeps two occupied neighbours apart where a thin light line (a tooltip frame) hides their grid line', () => {
    const picture = gridPicture({ ...base, filled: [[1, 0], [2, 0]] }, 180);
    // The line between them at x = 90 turns light from y 10 to 50, as under a tooltip's frame.
    for (let y = 10; y <= 50; y += 1) picture.data.set([230, 230, 230], (y * picture.width + 90) * 4);
    const regions = recognizePicture(picture, [])?.regions.map(({ column, row, width, height }) => ({ column, row, width, height }));
    expect(regions).toEqual([
      { column: 1, row: 0, width: 1, height: 1 },
      { column: 2, row: 0, width: 1, height: 1 },
    ]);
  });

  it('joins cells vertically and sorts regions by row, then column', () => {
    expect(segments({ filled: [[3, 0], [0, 0], [0, 1]], open: [{ column: 0, row: 1, axis: 'y' }] })).toEqual([
      { column: 0, row: 0, width: 1, height: 2 },
      { column: 3, row: 0, width: 1, height: 1 },
    ]);
  });

  it('crops inside the lines and finds the region under a point', () => {
    const picture = gridPicture({ ...base, filled: [[1, 0], [2, 0]], open: [{ column: 2, row: 0, axis: 'x' }] }, 180);
    const result = recognizePicture(picture, []);
    if (!result) throw new Error('no grid');
    const region = result.regions[0];
    if (!region) throw new Error('no region');
    const crop = cropRegion(picture, region, result.grid);
    expect([crop.width, crop.height]).toEqual([80 - 4, 40 - 4]);
    expect(regionAt(result.grid, result.regions, 95, 20)).toBe(region);
    expect(regionAt(result.grid, result.regions, 15, 20)).toBeNull();
    expect(regionAt(result.grid, result.regions, 5, 5)).toBeNull();
    // Clipped to the picture, at least one pixel.
    expect(cropRegion(picture, { column: 0, row: 0, width: 1, height: 1 }, { vertical: [178, 300], horizontal: [0, 40] }).width).toBe(1);
  });
});

describe('status', () => {
  it.each([
    [[75, 73], 'ambiguous'],
    [[75], 'matched'],
    [[75, 71], 'matched'],
    [[71], 'ambiguous'],
    [[57], 'unknown'],
    [[58], 'ambiguous'],
    [[], 'unknown'],
  ] as const)('%j gives %s', (confidences, status) => {
    expect(regionStatus(confidences.map((confidence) => ({ confidence })))).toBe(status);
  });

  it('uses the caller threshold', () => {
    expect(regionStatus([{ confidence: 70 }], 70)).toBe('matched');
  });
});

describe('scoring', () => {
  const picture = gridPicture({ origin: 10, step: 40, columns: 4, rows: 2, filled: [[1, 0]] }, 180);
  const entry = (itemId: string, width: number, height: number, flip = 0n): ItemFingerprint => ({
    itemId, name: itemId, iconUrl: '', width, height, value: 0,
    hash: 0n ^ flip, averageHash: 0n, centerHash: 0n, color: [],
  });

  it('ranks candidates of the region size first and gives the best a confidence', () => {
    const result = recognizePicture(picture, [entry('wide', 2, 1), entry('small', 1, 1), entry('small-far', 1, 1, 0xffffn)]);
    const candidates = result?.regions[0]?.candidates ?? [];
    // Only the 1 × 1 entries are in the pool.
    expect(candidates.map((candidate) => candidate.itemId).sort()).toEqual(['small', 'small-far']);
    expect(candidates[0]?.confidence).toBeGreaterThanOrEqual(candidates[1]?.confidence ?? 0);
  });

  it('falls back to turned sizes, then to the whole catalogue, with smaller size factors', () => {
    const wide = gridPicture({ origin: 10, step: 40, columns: 4, rows: 2, filled: [[1, 0], [2, 0]], open: [{ column: 2, row: 0, axis: 'x' }] }, 180);
    const turned = recognizePicture(wide, [entry('tall', 1, 2)])?.regions[0]?.candidates[0];
    const other = recognizePicture(wide, [entry('big', 3, 3)])?.regions[0]?.candidates[0];
    expect(turned?.confidence).toBeGreaterThan(other?.confidence ?? 100);
    // Same appearance: the difference is (0.82 − 0.2) × 0.12 × 100 = 7.44 before each is rounded.
    expect([7, 8]).toContain((turned?.confidence ?? 0) - (other?.confidence ?? 0));
  });

  it('moves a learned item to the front', () => {
    const catalog = [entry('a', 1, 1), entry('b', 1, 1, 0xffffffffn)];
    const plain = recognizePicture(picture, catalog)?.regions[0];
    expect(plain?.candidates[0]?.itemId).not.toBe('b');
    const recognized = recognizePicture(picture, []);
    const region = recognized?.regions[0];
    if (!recognized || !region) throw new Error('no region');
    const crop = cropRegion(picture, region, recognized.grid);
    const key = fingerprintKey(fingerprintPictureOf(crop));
    const learned = recognizePicture(picture, catalog, { learned: { [key]: { itemId: 'b', confirmations: 1, updatedAt: '' } } })?.regions[0];
    expect(learned?.candidates[0]).toMatchObject({ itemId: 'b', confidence: 96 });
    expect(learned?.status).toBe('matched');
  });
});
