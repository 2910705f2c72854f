// Recognition of generated stash frames built from the sample world's icons of the project's own
// service, against the frames' ground truth.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import { frameAccuracy } from './frameAccuracy';
import { recognizePicture } from './recognizer';
import { loadIcons, loadServiceCatalog } from './sampleWorld';
import { generateStashFrame, stashPitch, type FrameIcon } from './stashFrameGenerator';

let service: NoxService;
let catalog: ItemFingerprint[];
let icons: FrameIcon[];

beforeAll(async () => {
  service = await startNoxService([]);
  catalog = await loadServiceCatalog(service.url);
  icons = await loadIcons(catalog);
}, 120_000);
afterAll(() => service?.close());

const SIZES = [[1920, 1080], [2560, 1440]] as const;

describe('generated stash frames', () => {
  it.each(SIZES)('at %i×%i hold items of several sizes that never overlap, inside the grid', (screenWidth, screenHeight) => {
    const frame = generateStashFrame(icons, { screenWidth, screenHeight, seed: 11 });
    expect(frame.pitch).toBe(stashPitch(screenHeight));
    expect(frame.picture.data).toHaveLength(screenWidth * screenHeight * 4);
    const columns = frame.vertical.length - 1;
    const rows = frame.horizontal.length - 1;
    const taken = new Set<string>();
    for (const item of frame.items) {
      expect(item.column + item.width).toBeLessThanOrEqual(columns);
      expect(item.row + item.height).toBeLessThanOrEqual(rows);
      for (let r = item.row; r < item.row + item.height; r += 1) {
        for (let c = item.column; c < item.column + item.width; c += 1) {
          expect(taken.has(`${c}:${r}`)).toBe(false);
          taken.add(`${c}:${r}`);
        }
      }
    }
    expect(new Set(frame.items.map((item) => `${item.width}x${item.height}`)).size).toBeGreaterThan(2);
    expect(frame.items.some((item) => item.count > 1) && frame.items.some((item) => item.foundInRaid)).toBe(true);
    expect(frame.items.some((item) => item.covered)).toBe(true);
    // The same seed gives the same frame.
    const again = generateStashFrame(icons, { screenWidth, screenHeight, seed: 11 }).picture.data;
    expect(Buffer.from(again.buffer).equals(Buffer.from(frame.picture.data.buffer))).toBe(true);
  }, 60_000);

  it.each(SIZES)('at %i×%i are recognised: the grid lines where they are drawn, items named, no empty cell named', (screenWidth, screenHeight) => {
    let items = 0;
    let named = 0;
    let exactGrids = 0;
    for (let seed = 1; seed <= 5; seed += 1) {
      const frame = generateStashFrame(icons, { screenWidth, screenHeight, seed });
      const result = recognizePicture(frame.picture, catalog);
      const accuracy = frameAccuracy(frame, result);
      items += accuracy.items;
      named += accuracy.named;
      expect(accuracy.emptyNamed).toBe(0);
      if (result && JSON.stringify(result.grid.vertical) === JSON.stringify(frame.vertical)) exactGrids += 1;
    }
    expect(exactGrids).toBe(5);
    // Below the benchmark's figure over 20 frames, so that one unlucky frame does not fail it,
    // and far above what a recogniser fooled by captions or the tooltip reaches (about 80 %).
    expect(named / items).toBeGreaterThanOrEqual(0.95);
  }, 60_000);
});
