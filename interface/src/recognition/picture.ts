// Pictures between the page's drawing surface and plain RGBA buffers.

import type { PixelPicture } from './preprocess';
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
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error(PICTURE_NOT_DECODED));
    image.src = url;
  });
}

/** Loads a picture from a URL, a file or a blob into RGBA pixels. */
export async function loadPicture(source: string | Blob): Promise<PixelPicture> {
  if (typeof document === 'undefined') throw new Error(CANVAS_UNAVAILABLE);
  const objectUrl = typeof source === 'string' ? undefined : URL.createObjectURL(source);
  try {
    const image = await decodeImage(objectUrl ?? (source as string));
    if (!image.naturalWidth || !image.naturalHeight) throw new Error(PICTURE_NOT_DECODED);
    const { ctx } = context(image.naturalWidth, image.naturalHeight);
    ctx.drawImage(image, 0, 0);
    const { width, height, data } = ctx.getImageData(0, 0, image.naturalWidth, image.naturalHeight);
    return { width, height, data };
  } finally {
    if (objectUrl) URL.revokeObjectURL(objectUrl);
  }
}

/**
 * Loads a picture the core wrote: a stored PNG's pixels are read straight from its bytes, any
 * other picture goes through the image decoder.
 */
export async function loadCapturedPicture(url: string): Promise<PixelPicture> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(PICTURE_NOT_DECODED);
  const bytes = await response.arrayBuffer();
  return readStoredPng(bytes) ?? (await readInflatedPng(bytes)) ?? loadPicture(new Blob([bytes], { type: 'image/png' }));
}

function isPixelPicture(source: PictureSource): source is PixelPicture {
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
