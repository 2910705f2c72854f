// Preprocessing profiles that prepare a screen picture for text recognition, and the pixel
// operations they apply. Pure functions over RGBA buffers: they run the same everywhere.

export interface PixelPicture {
  width: number;
  height: number;
  /** RGBA bytes row by row: exactly width × height × 4. */
  data: Uint8ClampedArray;
}

export type OcrScenario = 'raid-summary' | 'dogtag' | 'death-screen' | 'inventory' | 'inventory-metadata';

export interface PreprocessProfile {
  id: string;
  version: 1;
  scenario: OcrScenario;
  locales: readonly ['ru', 'en', 'zh'];
  /** Fractions of the picture. */
  crop: { x: number; y: number; width: number; height: number };
  maxDimension: number;
  grayscale: boolean;
  autocontrast: boolean;
  threshold: number | null;
  maxDeskewDeg: number;
}

export interface PreprocessResult {
  picture: PixelPicture;
  operations: string[];
}

export const INVALID_PIXEL_BUFFER = 'Некорректный pixel buffer';

const LOCALES = ['ru', 'en', 'zh'] as const;

function profile(
  id: string,
  scenario: OcrScenario,
  crop: [number, number, number, number],
  maxDimension: number,
  filters: { grayscale: boolean; autocontrast: boolean; threshold: number | null },
  maxDeskewDeg: number,
): Readonly<PreprocessProfile> {
  const [x, y, width, height] = crop;
  return Object.freeze({ id, version: 1, scenario, locales: LOCALES, crop: { x, y, width, height }, maxDimension, ...filters, maxDeskewDeg });
}

const binarised = (threshold: number) => ({ grayscale: true, autocontrast: true, threshold });

export const PREPROCESS_PROFILES: readonly Readonly<PreprocessProfile>[] = Object.freeze([
  profile('raid-summary-v1', 'raid-summary', [0.08, 0.08, 0.84, 0.84], 2200, binarised(148), 3),
  profile('dogtag-v1', 'dogtag', [0.18, 0.12, 0.64, 0.76], 1600, binarised(142), 3),
  profile('death-screen-v1', 'death-screen', [0.12, 0.08, 0.76, 0.84], 1800, binarised(145), 3),
  profile('inventory-v1', 'inventory', [0, 0, 1, 1], 2560, { grayscale: false, autocontrast: false, threshold: null }, 1),
  profile('inventory-metadata-v1', 'inventory-metadata', [0, 0, 1, 1], 1200, binarised(150), 2),
]);

export function profileFor(scenario: OcrScenario): Readonly<PreprocessProfile> {
  const found = PREPROCESS_PROFILES.find((p) => p.scenario === scenario);
  if (!found) throw new Error(`no preprocessing profile for ${scenario}`);
  return found;
}

// Fractions such as 0.08 + 0.84 carry binary noise (0.9199999999999999); products are snapped
// to a millionth before they are floored or ceiled.
const snap = (value: number) => Math.round(value * 1e6) / 1e6;

// Byte copies: a subarray per pixel costs an object each, which dominates on large frames.
function copyPixel(from: Uint8ClampedArray, fromIndex: number, to: Uint8ClampedArray, toIndex: number): void {
  to[toIndex] = from[fromIndex] ?? 0;
  to[toIndex + 1] = from[fromIndex + 1] ?? 0;
  to[toIndex + 2] = from[fromIndex + 2] ?? 0;
  to[toIndex + 3] = from[fromIndex + 3] ?? 0;
}

/** Where a profile's crop lies in a picture of the given size, and the size it is bounded to. */
export interface PictureRegion {
  left: number;
  top: number;
  width: number;
  height: number;
  outWidth: number;
  outHeight: number;
  /** outWidth ÷ width before rounding: 1 when the crop is small enough. */
  scale: number;
}

export function profileRegion(width: number, height: number, p: PreprocessProfile): PictureRegion {
  const fraction = p.crop;
  const left = Math.min(width - 1, Math.floor(snap(width * fraction.x)));
  const top = Math.min(height - 1, Math.floor(snap(height * fraction.y)));
  const right = Math.min(width, Math.ceil(snap(width * (fraction.x + fraction.width))));
  const bottom = Math.min(height, Math.ceil(snap(height * (fraction.y + fraction.height))));
  const cropWidth = Math.max(1, right - left);
  const cropHeight = Math.max(1, bottom - top);
  const scale = Math.min(1, p.maxDimension / Math.max(cropWidth, cropHeight));
  return {
    left,
    top,
    width: cropWidth,
    height: cropHeight,
    outWidth: scale < 1 ? Math.max(1, Math.round(cropWidth * scale)) : cropWidth,
    outHeight: scale < 1 ? Math.max(1, Math.round(cropHeight * scale)) : cropHeight,
    scale,
  };
}

// Crops to the region and resamples it to the region's bounded size by nearest neighbour.
function cropAndResize(picture: PixelPicture, region: PictureRegion): PixelPicture {
  const { left, top, width, height, outWidth, outHeight, scale } = region;
  const data = new Uint8ClampedArray(outWidth * outHeight * 4);
  if (scale >= 1) {
    for (let y = 0; y < outHeight; y += 1) {
      const from = ((top + y) * picture.width + left) * 4;
      data.set(picture.data.subarray(from, from + outWidth * 4), y * outWidth * 4);
    }
    return { width: outWidth, height: outHeight, data };
  }
  for (let y = 0; y < outHeight; y += 1) {
    const sy = top + Math.min(height - 1, Math.floor(y / scale));
    for (let x = 0; x < outWidth; x += 1) {
      const sx = left + Math.min(width - 1, Math.floor(x / scale));
      copyPixel(picture.data, (sy * picture.width + sx) * 4, data, (y * outWidth + x) * 4);
    }
  }
  return { width: outWidth, height: outHeight, data };
}

// Each channel's share of the luminance, as products the per-pixel sum adds up in the same
// order as the formula: the same rounding, without three multiplications per pixel.
const channelShare = (weight: number) => Float64Array.from({ length: 256 }, (_, value) => weight * value);
const RED_SHARE = channelShare(0.2126);
const GREEN_SHARE = channelShare(0.7152);
const BLUE_SHARE = channelShare(0.0722);

function luminanceFilters(picture: PixelPicture, p: PreprocessProfile): string[] {
  const { data } = picture;
  const pixels = picture.width * picture.height;
  const values = new Uint8Array(pixels);
  let lo = 255;
  let hi = 0;
  for (let i = 0, o = 0; i < pixels; i += 1, o += 4) {
    const v = Math.round(
      (RED_SHARE[data[o] ?? 0] ?? 0) + (GREEN_SHARE[data[o + 1] ?? 0] ?? 0) + (BLUE_SHARE[data[o + 2] ?? 0] ?? 0),
    );
    values[i] = v;
    if (v < lo) lo = v;
    if (v > hi) hi = v;
  }
  if (!p.autocontrast) {
    lo = 0;
    hi = 255;
  }
  // Every luminance maps to one output value: a table instead of the arithmetic per pixel.
  const span = Math.max(1, hi - lo);
  const output = new Uint8Array(256);
  for (let luminance = 0; luminance < 256; luminance += 1) {
    let v = p.autocontrast ? Math.round(((luminance - lo) * 255) / span) : luminance;
    if (p.threshold !== null) v = v >= p.threshold ? 255 : 0;
    output[luminance] = v;
  }
  const writeGray = p.grayscale || p.threshold !== null;
  for (let i = 0, o = 0; i < pixels; i += 1, o += 4) {
    if (writeGray) {
      const v = output[values[i] ?? 0] ?? 0;
      data[o] = v;
      data[o + 1] = v;
      data[o + 2] = v;
    }
    data[o + 3] = 255;
  }
  const operations: string[] = [];
  if (p.autocontrast) operations.push('autocontrast');
  if (p.grayscale) operations.push('grayscale');
  if (p.threshold !== null) operations.push(`threshold:${p.threshold}`);
  return operations;
}

function rotate(picture: PixelPicture, degrees: number): PixelPicture {
  const { width, height } = picture;
  const data = new Uint8ClampedArray(width * height * 4);
  const radians = (-degrees * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const cx = (width - 1) / 2;
  const cy = (height - 1) / 2;
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const dx = x - cx;
      const dy = y - cy;
      const sx = Math.round(cx + dx * cos - dy * sin);
      const sy = Math.round(cy + dx * sin + dy * cos);
      const o = (y * width + x) * 4;
      if (sx < 0 || sy < 0 || sx >= width || sy >= height) {
        data.fill(255, o, o + 4);
      } else {
        copyPixel(picture.data, (sy * width + sx) * 4, data, o);
      }
    }
  }
  return { width, height, data };
}

function checkPicture({ width, height, data }: PixelPicture): void {
  if (!Number.isInteger(width) || !Number.isInteger(height) || width < 1 || height < 1 || data.length !== width * height * 4) {
    throw new Error(INVALID_PIXEL_BUFFER);
  }
}

/** Crops, bounds, filters and straightens a picture as the profile says; the input is not changed. */
export function preprocess(picture: PixelPicture, p: PreprocessProfile, deskewDeg = 0): PreprocessResult {
  checkPicture(picture);
  const region = profileRegion(picture.width, picture.height, p);
  return preprocessRegion(cropAndResize(picture, region), region, p, deskewDeg);
}

/** The rest of `preprocess` for a picture already cut to the profile's region (as a loader that
 * draws only that region gives it); the picture is changed in place where it can be. */
export function preprocessRegion(picture: PixelPicture, region: PictureRegion, p: PreprocessProfile, deskewDeg = 0): PreprocessResult {
  checkPicture(picture);
  const operations = ['crop'];
  if (region.scale < 1) operations.push('bounded-resize');
  let current = picture;
  if (p.autocontrast || p.grayscale || p.threshold !== null) operations.push(...luminanceFilters(current, p));
  const angle = Math.max(-p.maxDeskewDeg, Math.min(p.maxDeskewDeg, deskewDeg));
  if (angle !== 0) {
    current = rotate(current, angle);
    operations.push(`deskew:${angle.toFixed(2)}`);
  }
  return { picture: current, operations };
}
