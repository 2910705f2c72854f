import { describe, expect, it } from 'vitest';
import { contentBox, fingerprintPicture, maskedFingerprint } from '../accounting/fingerprint';
import type { PixelPicture } from './preprocess';
import { captionMask, iconScaleCrop, ICON_CELL_PIXELS } from './regionFingerprint';

type Rgb = readonly [number, number, number];

/** A 1 × 1 icon: dark ground, a red block in its upper part, and whatever `extra` paints. */
function icon(extra: (x: number, y: number) => Rgb | null = () => null): PixelPicture {
  const size = ICON_CELL_PIXELS;
  const data = new Uint8ClampedArray(size * size * 4);
  for (let y = 0; y < size; y += 1) {
    for (let x = 0; x < size; x += 1) {
      const block: Rgb | null = x >= 8 && x < 44 && y >= 6 && y < 34 ? [210, 60, 60] : null;
      data.set([...(extra(x, y) ?? block ?? [28, 31, 34]), 255], (y * size + x) * 4);
    }
  }
  return { width: size, height: size, data };
}

const inRect = (x: number, y: number, left: number, top: number, right: number, bottom: number) => x >= left && x < right && y >= top && y < bottom;

// A "1" as the game writes a stack count: thin light strokes in the lower right corner.
const countOne = (x: number, y: number): Rgb | null =>
  inRect(x, y, 54, 46, 57, 61) || inRect(x, y, 51, 58, 60, 61) || inRect(x, y, 51, 46, 54, 49) ? [226, 226, 218] : null;

const differingVisibleBits = (a: bigint, b: bigint, visible: bigint) => ((a ^ b) & visible).toString(2).replace(/0/g, '').length;

describe('region fingerprint', () => {
  it('hides a stack count over the corner: the content box and every visible bit are the clean icon’s', () => {
    const clean = icon();
    const captioned = icon(countOne);
    const mask = captionMask(captioned);
    expect(mask).not.toBeNull();
    // Without the mask the caption stretches the content box down to the corner.
    expect(contentBox(captioned).bottom).toBeGreaterThan(contentBox(clean).bottom + 10);
    expect(contentBox(captioned, mask)).toEqual(contentBox(clean));
    const masked = maskedFingerprint(captioned, mask);
    const plain = fingerprintPicture(clean);
    expect(differingVisibleBits(masked.hash, plain.hash, masked.visible.hash)).toBe(0);
    expect(differingVisibleBits(masked.centerHash, plain.centerHash, masked.visible.centerHash)).toBe(0);
    expect(masked.averageHash).toBe(plain.averageHash);
    expect(masked.color).toEqual(plain.color);
  });

  it('keeps a solid light patch of the icon in the corner: it is no caption', () => {
    expect(captionMask(icon((x, y) => (inRect(x, y, 40, 44, 60, 60) ? [235, 228, 187] : null)))).toBeNull();
  });

  it('is the plain fingerprint when nothing is hidden', () => {
    const picture = icon();
    const { hash, averageHash, centerHash, color } = maskedFingerprint(picture, null);
    expect({ hash, averageHash, centerHash, color }).toEqual(fingerprintPicture(picture));
  });

  it('resamples a region to the icon scale inside its grid lines', () => {
    // A 2 × 1 region between lines at 10, 73, 136 (x) and 5, 68 (y): 59 × 122 … scaled to 128 × 64.
    const width = 150;
    const height = 80;
    const data = new Uint8ClampedArray(width * height * 4);
    for (let y = 0; y < height; y += 1) {
      for (let x = 0; x < width; x += 1) data.set([x < 73 ? 200 : 20, y, 0, 255], (y * width + x) * 4);
    }
    const crop = iconScaleCrop({ width, height, data }, { column: 0, row: 0, width: 2, height: 1 }, { vertical: [10, 73, 136], horizontal: [5, 68] });
    expect([crop.width, crop.height]).toEqual([128, 64]);
    // The left half comes from the bright columns, the right from the dark; rows from 7 to 65.
    expect(crop.data[0]).toBe(200);
    expect(crop.data[127 * 4]).toBe(20);
    expect(crop.data[1]).toBe(7);
    expect(crop.data[63 * 128 * 4 + 1]).toBe(65);
  });
});
