// Pictures between the page's drawing surface and plain RGBA buffers.

import { readFrameFile } from './frameFiles';
import type { PictureRegion, PixelPicture } from './preprocess';
import { readInflatedPng, readStoredPng } from './storedPng';

export const PICTURE_NOT_DECODED = 'Не удалось декодировать изображение инвентаря';
export const CANVAS_UNAVAILABLE = 'Canvas недоступен';

export type PictureSource = PixelPicture | HTMLImageElement | HTMLCanvasElement;

function context(width: number, height: number): { canvas: HTMLCanvasElement; ctx: CanvasRenderingContext2D } {
  const canvas = typeof document === 'undefined' ? undefined : document.createElement('canvas');
  let ctx: CanvasRenderingContext2D | null;
  try {
    ctx = canvas?.getContext('2d') ?? null;
  } catch {
    ctx = null;
  }
  if (!canvas || !ctx) throw new Error(CANVAS_UNAVAILABLE);
  canvas.width = width;
  canvas.height = height;
  return { canvas, ctx };
}

function decodeImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    // Pictures from a web address or the core's captured frames (the asset scheme answers with
    // CORS headers) are read as anonymous requests so their pixels stay readable.
    if (/^(https?|asset):/i.test(url)) image.crossOrigin = 'anonymous';
    // Decoding before the picture is drawn lets the view do it off the page's thread; drawing
    // an undecoded picture decodes it there, on the spot.
    image.onload = () => {
      if (typeof image.decode !== 'function') resolve(image);
      else void image.decode().then(() => resolve(image), () => resolve(image));
    };
    image.onerror = () => reject(new Error(PICTURE_NOT_DECODED));
    image.src = url;
  });
}

interface Decoded {
  image: CanvasImageSource;
  width: number;
  height: number;
  close(): void;
}

// A blob decodes through createImageBitmap where the view has it: once, off the page's own
// work, with no element to lay out.
async function decodeBlob(blob: Blob): Promise<Decoded> {
  if (typeof createImageBitmap === 'function') {
    let bitmap: ImageBitmap;
    try {
      bitmap = await createImageBitmap(blob);
    } catch {
      throw new Error(PICTURE_NOT_DECODED);
    }
    return { image: bitmap, width: bitmap.width, height: bitmap.height, close: () => bitmap.close() };
  }
  const url = URL.createObjectURL(blob);
  try {
    const image = await decodeImage(url);
    return { image, width: image.naturalWidth, height: image.naturalHeight, close: () => undefined };
  } finally {
    URL.revokeObjectURL(url);
  }
}

async function decode(source: string | Blob): Promise<Decoded> {
  if (typeof source !== 'string') return decodeBlob(source);
  const image = await decodeImage(source);
  return { image, width: image.naturalWidth, height: image.naturalHeight, close: () => undefined };
}

/** The part of a picture to read and the size to read it at (nearest neighbour). */
export type PictureRegionOf = (width: number, height: number) => PictureRegion;

/** Loads a picture from a URL, a file or a blob into RGBA pixels: the whole picture, or only the
 * region `regionOf` chooses, so the rest is never copied out of the drawing surface. */
export async function loadPicture(source: string | Blob, regionOf?: PictureRegionOf): Promise<PixelPicture> {
  if (typeof document === 'undefined') throw new Error(CANVAS_UNAVAILABLE);
  const decoded = await decode(source);
  try {
    const { width, height } = decoded;
    if (!width || !height) throw new Error(PICTURE_NOT_DECODED);
    const region = regionOf?.(width, height) ?? { left: 0, top: 0, width, height, outWidth: width, outHeight: height };
    const { ctx } = context(region.outWidth, region.outHeight);
    ctx.imageSmoothingEnabled = false;
    ctx.drawImage(decoded.image, region.left, region.top, region.width, region.height, 0, 0, region.outWidth, region.outHeight);
    const { data } = ctx.getImageData(0, 0, region.outWidth, region.outHeight);
    return { width: region.outWidth, height: region.outHeight, data };
  } finally {
    decoded.close();
  }
}

/** The picture as raw pixels in base64, the form the core's engine takes without a PNG encode
 * (the engine reads grey anyway): one bit per pixel when the picture is black and white (a row
 * starts on a byte, leftmost pixel in the top bit, a set bit black), else one grey byte. */
export function rawPixels(picture: PixelPicture): { pixels: string; width: number; height: number; depth: 1 | 8 } {
  const { width, height, data } = picture;
  const pixels = width * height;
  const values = new Uint8Array(pixels);
  let blackAndWhite = true;
  for (let i = 0, o = 0; i < pixels; i += 1, o += 4) {
    const r = data[o] ?? 0;
    const g = data[o + 1] ?? 0;
    const b = data[o + 2] ?? 0;
    const v = r === g && g === b ? r : Math.round(0.2126 * r + 0.7152 * g + 0.0722 * b);
    values[i] = v;
    if (v !== 0 && v !== 255) blackAndWhite = false;
  }
  if (!blackAndWhite) return { pixels: base64(values), width, height, depth: 8 };
  // An eighth of the bytes to carry, and the engine skips its own thresholding.
  const rowBytes = Math.ceil(width / 8);
  const bits = new Uint8Array(rowBytes * height);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const at = y * rowBytes + (x >> 3);
      if (values[y * width + x] === 0) bits[at] = (bits[at] ?? 0) | (0x80 >> (x & 7));
    }
  }
  return { pixels: base64(bits), width, height, depth: 1 };
}

function base64(bytes: Uint8Array): string {
  // The engine's own encoder where the view has it: several times faster than building text.
  const native = (bytes as Uint8Array & { toBase64?: () => string }).toBase64;
  if (typeof native === 'function') return native.call(bytes);
  // Latin-1 text of the bytes in chunks: the argument list of fromCharCode has a limit.
  const parts: string[] = [];
  for (let start = 0; start < bytes.length; start += 0x8000) {
    parts.push(String.fromCharCode(...bytes.subarray(start, start + 0x8000)));
  }
  return btoa(parts.join(''));
}

/**
 * Loads a frame the core wrote at `path` (served at `url`): a stored PNG's pixels are read
 * straight from its bytes, any other picture goes through the image decoder.
 */
export async function loadCapturedPicture(path: string, url: string): Promise<PixelPicture> {
  const bytes = await readFrameFile(path, url);
  if (!bytes) throw new Error(PICTURE_NOT_DECODED);
  return readStoredPng(bytes) ?? (await readInflatedPng(bytes)) ?? loadPicture(new Blob([bytes], { type: 'image/png' }));
}

export function isPixelPicture(source: PictureSource): source is PixelPicture {
  return 'data' in source && source.data instanceof Uint8ClampedArray;
}

/** A PNG data URL of the picture. */
export function encodePicture(source: PictureSource): string {
  if (typeof document === 'undefined') throw new Error(CANVAS_UNAVAILABLE);
  if (isPixelPicture(source)) {
    const { canvas, ctx } = context(source.width, source.height);
    ctx.putImageData(new ImageData(new Uint8ClampedArray(source.data), source.width, source.height), 0, 0);
    return canvas.toDataURL('image/png');
  }
  if (source instanceof HTMLCanvasElement) return source.toDataURL('image/png');
  const { canvas, ctx } = context(source.naturalWidth, source.naturalHeight);
  ctx.drawImage(source, 0, 0);
  return canvas.toDataURL('image/png');
}
