import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import type { PixelPicture } from '../recognition/preprocess';
import { contentBox, fingerprintKey, fingerprintPicture, hashText, parseHash } from './fingerprint';
import { decodeRgbaPng } from './testPng';

type Rgba = [number, number, number, number];

/** A picture filled with `ground`, with `paint` deciding single pixels. */
function picture(width: number, height: number, ground: Rgba, paint: (x: number, y: number) => Rgba | null = () => null): PixelPicture {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) data.set(paint(x, y) ?? ground, (y * width + x) * 4);
  }
  return { width, height, data };
}

const DARK: Rgba = [28, 31, 34, 255];
const RED: Rgba = [235, 100, 100, 255];
const CLEAR: Rgba = [0, 0, 0, 0];
const square = (from: number, to: number, colour: Rgba) => (x: number, y: number) =>
  x >= from && x < to && y >= from && y < to ? colour : null;

describe('content box', () => {
  it.each([
    ['a fully transparent icon', picture(40, 30, CLEAR), { left: 0, top: 0, right: 39.999, bottom: 29.999 }],
    ['an opaque icon with one colour', picture(40, 30, DARK), { left: 0, top: 0, right: 39.999, bottom: 29.999 }],
    ['a single content pixel (too sparse)', picture(40, 40, DARK, square(20, 21, RED)), { left: 0, top: 0, right: 39.999, bottom: 39.999 }],
    // Only the four pixels the background is taken from differ from the content.
    ['content over almost everything (too dense)', picture(40, 40, RED, (x, y) => ([1, 38].includes(x) && [1, 38].includes(y) ? DARK : null)),
      { left: 0, top: 0, right: 39.999, bottom: 39.999 }],
    ['an opaque icon with content on its background', picture(40, 40, DARK, square(10, 20, RED)), { left: 9, top: 9, right: 19, bottom: 19 }],
    ['a transparent icon with an opaque shape', picture(40, 40, CLEAR, square(10, 20, RED)), { left: 9, top: 9, right: 19, bottom: 19 }],
    ['content at the edge is clipped to the picture', picture(80, 80, CLEAR, square(0, 20, RED)), { left: 0, top: 0, right: 20, bottom: 20 }],
  ])('%s', (_name, input, box) => {
    const actual = contentBox(input);
    for (const side of ['left', 'top', 'right', 'bottom'] as const) expect(actual[side]).toBeCloseTo(box[side], 6);
  });
});

describe('hashes', () => {
  const bright: Rgba = [250, 250, 250, 255];
  it.each([
    // The first comparison (top row, leftmost pair) ends as the most significant bit.
    ['difference, first comparison', picture(18, 16, DARK, (x, y) => (x === 0 && y === 0 ? bright : null)), 'hash', '8000000000000000'],
    // The last row's first comparison is bit 56 from the top.
    ['difference, last row', picture(18, 16, DARK, (x, y) => (x === 0 && y === 13 ? bright : null)), 'hash', '80'],
    ['average, left half bright', picture(16, 16, DARK, (x) => (x < 8 ? bright : null)), 'averageHash', 'f0f0f0f0f0f0f0f0'],
    ['average, right half bright (no leading zero)', picture(16, 16, DARK, (x) => (x >= 8 ? bright : null)), 'averageHash', 'f0f0f0f0f0f0f0f'],
    ['average, top row bright', picture(16, 16, DARK, (_x, y) => (y < 2 ? bright : null)), 'averageHash', 'ff00000000000000'],
  ] as const)('%s', (_name, input, field, hex) => {
    expect(hashText(fingerprintPicture(input)[field])).toBe(hex);
  });

  it('takes the centre hash from the inner part of the content box only', () => {
    // Slightly transparent everywhere, so the content box is the whole picture; a bright frame
    // around a dark middle changes the outer hash, never the inner one.
    const ground: Rgba = [28, 31, 34, 200];
    const framed = picture(50, 50, ground, (x, y) => (x < 3 || y < 3 || x > 46 || y > 46 ? [250, 250, 250, 200] : null));
    const plain = picture(50, 50, ground);
    expect(fingerprintPicture(framed).centerHash).toBe(fingerprintPicture(plain).centerHash);
    expect(fingerprintPicture(framed).hash).not.toBe(fingerprintPicture(plain).hash);
  });

  it('writes and reads hashes as unsigned 64-bit hexadecimal', () => {
    expect(hashText(0n)).toBe('0');
    expect(hashText(0xffffffffffffffffn)).toBe('ffffffffffffffff');
    expect(parseHash('00ff')).toBe(255n);
    expect(parseHash('FFFFFFFFFFFFFFFF')).toBe(0xffffffffffffffffn);
    for (const bad of ['', '1ffffffffffffffff', '-1', 'xyz', 12]) expect(parseHash(bad)).toBeNull();
    expect(fingerprintKey({ hash: 10n, averageHash: 0n, centerHash: 1n << 63n })).toBe('a:0:8000000000000000');
  });
});

describe('colour layout', () => {
  it.each([
    ['an opaque colour', picture(30, 30, [160, 32, 48, 255]), [10, 2, 3]],
    ['a faint colour is weighed by its alpha', picture(30, 30, [160, 32, 48, 25]), [9, 2, 3]],
    ['invisible pixels are skipped', picture(30, 30, [160, 32, 48, 10]), [0, 0, 0]],
  ] as const)('%s', (_name, input, cell) => {
    expect(fingerprintPicture(input).color).toEqual(Array.from({ length: 9 }, () => cell).flat());
  });

  it('lays the cells out row by row', () => {
    const color = fingerprintPicture(picture(30, 30, [0, 0, 0, 255], (x, y) => (x >= 20 && y < 10 ? [255, 255, 255, 255] : null))).color;
    expect(color.slice(0, 9)).toEqual([0, 0, 0, 0, 0, 0, 16, 16, 16]);
  });
});

describe('against the knowledge service', () => {
  let service: NoxService;
  beforeAll(async () => {
    service = await startNoxService([]);
  }, 70_000);
  afterAll(() => service?.close());

  it('computes the fingerprint the service lists in its manifest for each icon it serves', async () => {
    const catalog = (await (await fetch(`${service.url}/v1/knowledge/items/catalog?lang=en&mode=regular&limit=40`)).json()) as {
      items: { id: string; icon_url: string | null }[];
    };
    const manifest = (await (await fetch(`${service.url}/v1/knowledge/items/fingerprints`)).json()) as {
      items: { itemId: string; hash: string; averageHash: string; centerHash: string; color: number[] }[];
    };
    const expected = new Map(manifest.items.map((entry) => [entry.itemId, entry]));
    const withIcons = catalog.items.filter((item) => item.icon_url && expected.has(item.id));
    expect(withIcons.length).toBeGreaterThan(20);
    for (const item of withIcons) {
      const file = new Uint8Array(await (await fetch(item.icon_url ?? '')).arrayBuffer());
      const print = fingerprintPicture(decodeRgbaPng(file));
      const entry = expected.get(item.id);
      expect({ id: item.id, key: fingerprintKey(print), color: print.color }).toEqual({
        id: item.id, key: `${entry?.hash}:${entry?.averageHash}:${entry?.centerHash}`, color: entry?.color,
      });
    }
  });
});
