// The captured frames of a scan: read from the core's events, loaded from disk and combined into
// one picture in which whatever moved in a single frame (a tooltip, the pointer) is gone.

import type { CaptureFrame } from '../shell/bridge';
import { convertFileSrc } from '../shell/ipc';
import { finiteOrNull, isRecord } from '../shell/looseValues';
import type { PixelPicture } from '../recognition/preprocess';

/** A capture frame of an inventory event, or null when the value is not one. */
export function frameFromEvent(value: unknown): CaptureFrame | null {
  if (!isRecord(value) || typeof value.path !== 'string' || value.path === '') return null;
  const x = finiteOrNull(value.x);
  const y = finiteOrNull(value.y);
  const width = finiteOrNull(value.width);
  const height = finiteOrNull(value.height);
  const scaleFactor = finiteOrNull(value.scaleFactor);
  if (x === null || y === null || width === null || height === null || scaleFactor === null) return null;
  return { path: value.path, x, y, width, height, scaleFactor };
}

/** The frames of "nox://overlay-inventory" (one) or "nox://overlay-inventory-burst" (a list). */
export function framesFromEvent(payload: unknown): CaptureFrame[] {
  const values = Array.isArray(payload) ? payload : [payload];
  return values.map(frameFromEvent).filter((frame): frame is CaptureFrame => frame !== null);
}

/**
 * The address of a captured frame. The core writes every scan to the same few file names, so
 * each load carries its own query: the web view must not answer from an earlier scan's picture.
 */
export function frameUrl(frame: Pick<CaptureFrame, 'path'>, load: number): string {
  return `${convertFileSrc(frame.path)}?scan=${load}`;
}

const sameSize = (a: PixelPicture, b: PixelPicture) => a.width === b.width && a.height === b.height && a.data.length === b.data.length;

/**
 * One picture of the frames: three of one size give the per-byte median, two the rounded mean;
 * one frame, or frames of different sizes, give the first.
 */
export function combineFrames(pictures: readonly PixelPicture[]): PixelPicture {
  const [first, second, third] = pictures;
  if (!first) throw new Error('no frames');
  // Frames that repeat the first are the first picture itself (a still screen): nothing to combine.
  if (!second || pictures.every((picture) => picture === first)) return first;
  if (!pictures.every((picture) => sameSize(picture, first))) return first;
  const data = new Uint8ClampedArray(first.data.length);
  const a = first.data;
  const b = second.data;
  if (third && pictures.length === 3) {
    const c = third.data;
    for (let i = 0; i < data.length; i += 1) {
      const x = a[i] as number;
      const y = b[i] as number;
      const z = c[i] as number;
      data[i] = x + y + z - Math.min(x, y, z) - Math.max(x, y, z);
    }
  } else {
    for (let i = 0; i < data.length; i += 1) data[i] = ((a[i] as number) + (b[i] as number) + 1) >> 1;
  }
  return { width: first.width, height: first.height, data };
}

/** Whether two pictures hold the same pixels. */
export function samePixels(a: PixelPicture, b: PixelPicture): boolean {
  if (a === b) return true;
  if (!sameSize(a, b)) return false;
  // Compared four bytes at a time where the buffers allow it.
  if (a.data.byteOffset % 4 === 0 && b.data.byteOffset % 4 === 0) {
    const x = new Uint32Array(a.data.buffer, a.data.byteOffset, a.data.length >> 2);
    const y = new Uint32Array(b.data.buffer, b.data.byteOffset, b.data.length >> 2);
    for (let i = 0; i < x.length; i += 1) if (x[i] !== y[i]) return false;
    return true;
  }
  for (let i = 0; i < a.data.length; i += 1) if (a.data[i] !== b.data[i]) return false;
  return true;
}
