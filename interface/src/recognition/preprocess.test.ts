import { describe, expect, it } from 'vitest';
import {
  INVALID_PIXEL_BUFFER,
  PREPROCESS_PROFILES,
  preprocess,
  preprocessRegion,
  profileFor,
  profileRegion,
  type PixelPicture,
} from './preprocess';

function picture(width: number, height: number, rgba: (x: number, y: number) => [number, number, number, number]): PixelPicture {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0, o = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1, o += 4) {
      const [r, g, b, a] = rgba(x, y);
      data[o] = r;
      data[o + 1] = g;
      data[o + 2] = b;
      data[o + 3] = a;
    }
  }
  return { width, height, data };
}

const pixel = (p: PixelPicture, x: number, y: number) => Array.from(p.data.subarray((y * p.width + x) * 4, (y * p.width + x) * 4 + 4));

describe('preprocessing profiles', () => {
  it('are looked up by scenario and keep their fixed values', () => {
    expect(PREPROCESS_PROFILES.map((p) => [p.id, p.maxDimension, p.threshold, p.maxDeskewDeg])).toEqual([
      ['raid-summary-v1', 2200, 148, 3],
      ['dogtag-v1', 1600, 142, 3],
      ['death-screen-v1', 1800, 145, 3],
      ['inventory-v1', 2560, null, 1],
      ['inventory-metadata-v1', 1200, 150, 2],
    ]);
    expect(profileFor('dogtag').crop).toEqual({ x: 0.18, y: 0.12, width: 0.64, height: 0.76 });
    expect(profileFor('inventory')).toMatchObject({ grayscale: false, autocontrast: false, locales: ['ru', 'en', 'zh'] });
  });
});

describe('preprocess', () => {
  it.each([
    ['raid-summary', 4000, 2000, 2200, 1100, ['crop', 'bounded-resize', 'autocontrast', 'grayscale', 'threshold:148']],
    ['death-screen', 1920, 1080, 1460, 908, ['crop', 'autocontrast', 'grayscale', 'threshold:145']],
    ['dogtag', 100, 10, 64, 8, ['crop', 'autocontrast', 'grayscale', 'threshold:142']],
    ['inventory', 3000, 1000, 2560, 853, ['crop', 'bounded-resize']],
    ['inventory-metadata', 1, 1, 1, 1, ['crop', 'autocontrast', 'grayscale', 'threshold:150']],
  ] as const)('%s of %i×%i gives %i×%i', (scenario, width, height, outWidth, outHeight, operations) => {
    const blank = { width, height, data: new Uint8ClampedArray(width * height * 4) };
    const result = preprocess(blank, profileFor(scenario));
    expect([result.picture.width, result.picture.height]).toEqual([outWidth, outHeight]);
    expect(result.picture.data.length).toBe(outWidth * outHeight * 4);
    expect(result.operations).toEqual(operations);
    // Frames of several megapixels: generous on a busy machine.
  }, 60_000);

  it('gives the same picture from a loader that read only the region as from the whole picture', () => {
    const source = picture(400, 200, (x, y) => [(x * 7 + y) % 256, (y * 3) % 256, x % 256, 255]);
    const profile = { ...profileFor('raid-summary'), maxDimension: 220 };
    const region = profileRegion(source.width, source.height, profile);
    expect(region).toEqual({ left: 32, top: 16, width: 336, height: 168, outWidth: 220, outHeight: 110, scale: 220 / 336 });
    // What a loader drawing only the region by nearest neighbour hands over.
    const drawn = picture(region.outWidth, region.outHeight, (x, y) =>
      pixel(source, region.left + Math.floor(x / region.scale), region.top + Math.floor(y / region.scale)) as [number, number, number, number],
    );
    expect(preprocessRegion(drawn, region, profile)).toEqual(preprocess(source, profile));
  });

  it('crops from the floored corner and samples the nearest source pixel when shrinking', () => {
    // Each pixel carries its own coordinates.
    const source = picture(400, 200, (x, y) => [x % 256, y, Math.floor(x / 256), 255]);
    const profile = { ...profileFor('raid-summary'), maxDimension: 220, grayscale: false, autocontrast: false, threshold: null };
    const result = preprocess(source, profile);
    // The crop starts at (32, 16), is 336 × 168 and is scaled by 220 / 336.
    expect([result.picture.width, result.picture.height]).toEqual([220, 110]);
    const sourceOf = (x: number, y: number) => {
      const [r = 0, g = 0, b = 0] = pixel(result.picture, x, y);
      return [b * 256 + r, g];
    };
    const scale = 220 / 336;
    expect(sourceOf(0, 0)).toEqual([32, 16]);
    expect(sourceOf(3, 3)).toEqual([32 + Math.floor(3 / scale), 16 + Math.floor(3 / scale)]);
    expect(sourceOf(219, 109)).toEqual([32 + Math.floor(219 / scale), 16 + Math.floor(109 / scale)]);
  });

  it('stretches luminance to the full range, thresholds it and makes every pixel opaque', () => {
    // Luminance 90 on the left half, 110 on the right: stretched to 0 and 255.
    const source = picture(4, 1, (x) => (x < 2 ? [90, 90, 90, 10] : [110, 110, 110, 10]));
    const stretched = preprocess(source, { ...profileFor('inventory-metadata'), threshold: null });
    expect([0, 3].map((x) => pixel(stretched.picture, x, 0))).toEqual([[0, 0, 0, 255], [255, 255, 255, 255]]);
    // An even picture has hi − lo = 0, taken as 1: every value becomes 0, below any threshold.
    const even = preprocess(picture(3, 2, () => [90, 90, 90, 255]), profileFor('raid-summary'));
    expect(new Set(even.picture.data.filter((_, i) => i % 4 !== 3))).toEqual(new Set([0]));
    // Without contrast stretch, the rounded luminance is compared with the threshold as it is.
    const green = picture(2, 1, (x) => (x === 0 ? [0, 207, 0, 255] : [0, 206, 0, 255])); // 148.05 and 147.33
    const thresholded = preprocess(green, { ...profileFor('raid-summary'), autocontrast: false });
    expect([pixel(thresholded.picture, 0, 0), pixel(thresholded.picture, 1, 0)]).toEqual([[255, 255, 255, 255], [0, 0, 0, 255]]);
    expect(thresholded.operations).toEqual(['crop', 'grayscale', 'threshold:148']);
  });

  it('leaves colours of the inventory profile and the input untouched', () => {
    const source = picture(2, 2, () => [10, 200, 30, 40]);
    const copy = new Uint8ClampedArray(source.data);
    const result = preprocess(source, profileFor('inventory'));
    expect(Array.from(result.picture.data)).toEqual(Array.from(copy));
    expect(source.data).toEqual(copy);
  });

  it('rotates about the centre by the clamped angle, filling with opaque white', () => {
    const source = picture(5, 5, (x, y) => (x === 2 || y === 2 ? [0, 0, 0, 255] : [200, 200, 200, 255]));
    const profile = { ...profileFor('inventory'), maxDeskewDeg: 90 };
    const turned = preprocess(source, profile, 90);
    expect(turned.operations).toEqual(['crop', 'deskew:90.00']);
    // A cross turned by a quarter is the same cross; corners stay inside, the centre stays black.
    expect(Array.from(turned.picture.data)).toEqual(Array.from(source.data));
    const clamped = preprocess(picture(20, 20, () => [0, 0, 0, 255]), profileFor('raid-summary'), -10);
    expect(clamped.operations.at(-1)).toBe('deskew:-3.00');
    expect(pixel(clamped.picture, 0, 0)).toEqual([0, 0, 0, 255]);
    const tilted = preprocess(picture(20, 20, () => [0, 0, 0, 255]), { ...profile, grayscale: false }, 45);
    expect(pixel(tilted.picture, 0, 0)).toEqual([255, 255, 255, 255]);
    expect(pixel(tilted.picture, 10, 10)).toEqual([0, 0, 0, 255]);
    expect(preprocess(source, profile, 0).operations).toEqual(['crop']);
  });

  it.each([
    ['a short buffer', { width: 2, height: 2, data: new Uint8ClampedArray(15) }],
    ['a zero width', { width: 0, height: 2, data: new Uint8ClampedArray(0) }],
    ['a fractional size', { width: 1.5, height: 2, data: new Uint8ClampedArray(12) }],
  ])('refuses %s', (_, bad) => {
    expect(() => preprocess(bad, profileFor('dogtag'))).toThrow(INVALID_PIXEL_BUFFER);
  });
});
