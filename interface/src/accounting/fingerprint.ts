// Perceptual fingerprint of an item picture: difference and average hashes of the picture's
// content box, a difference hash of its inner part and a 3 × 3 colour layout. The knowledge
// service computes the same function for its fingerprint manifest, so both must agree bit for bit.

import type { PixelPicture } from '../recognition/preprocess';

export interface PictureFingerprint {
  /** Difference hash of the content box, unsigned 64-bit. */
  hash: bigint;
  /** Average hash of the content box, unsigned 64-bit. */
  averageHash: bigint;
  /** Difference hash of the content box shrunk by 12% on every side, unsigned 64-bit. */
  centerHash: bigint;
  /** Mean red, green and blue ÷ 16 of 3 × 3 cells, row by row. */
  color: number[];
}

export interface Box {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

const TRANSPARENT_ALPHA = 240;
const CONTENT_ALPHA = 24;
const CONTENT_DISTANCE = 38;
const MIN_CONTENT_SHARE = 0.04;
const MAX_CONTENT_SHARE = 0.92;

function luminance(data: Uint8ClampedArray, offset: number): number {
  return 0.2126 * (data[offset] ?? 0) + 0.7152 * (data[offset + 1] ?? 0) + 0.0722 * (data[offset + 2] ?? 0);
}

/** Byte offset of the pixel at (fx, fy) in 0..1 of `box`. */
function sampleOffset(picture: PixelPicture, box: Box, fx: number, fy: number): number {
  const x = Math.min(picture.width - 1, Math.floor(box.left + fx * (box.right - box.left)));
  const y = Math.min(picture.height - 1, Math.floor(box.top + fy * (box.bottom - box.top)));
  return (y * picture.width + x) * 4;
}

function isTransparent({ width, height, data }: PixelPicture): boolean {
  const rowStep = Math.max(1, Math.floor(height / 12));
  const columnStep = Math.max(1, Math.floor(width / 12));
  for (let y = 0; y < height; y += rowStep) {
    for (let x = 0; x < width; x += columnStep) {
      if ((data[(y * width + x) * 4 + 3] ?? 0) < TRANSPARENT_ALPHA) return true;
    }
  }
  return false;
}

function backgroundColor({ width, height, data }: PixelPicture): [number, number, number] {
  const clampX = (x: number) => Math.min(width - 1, Math.max(0, x));
  const clampY = (y: number) => Math.min(height - 1, Math.max(0, y));
  const corners: [number, number][] = [[1, 1], [width - 2, 1], [1, height - 2], [width - 2, height - 2]];
  let red = 0;
  let green = 0;
  let blue = 0;
  for (const [x, y] of corners) {
    const offset = (clampY(y) * width + clampX(x)) * 4;
    red += (data[offset] ?? 0) / 4;
    green += (data[offset + 1] ?? 0) / 4;
    blue += (data[offset + 2] ?? 0) / 4;
  }
  return [red, green, blue];
}

/**
 * The rectangle holding the picture's content; the whole picture when content is too sparse or too
 * dense. Pixels marked in `hidden` (covered by something drawn over the picture) never count as content.
 */
export function contentBox(picture: PixelPicture, hidden: Uint8Array | null = null): Box {
  const { width, height, data } = picture;
  const transparent = isTransparent(picture);
  const [backR, backG, backB] = backgroundColor(picture);
  let count = 0;
  let minX = width;
  let minY = height;
  let maxX = -1;
  let maxY = -1;
  for (let y = 0; y < height; y += 2) {
    for (let x = 0; x < width; x += 2) {
      if (hidden && hidden[y * width + x]) continue;
      const offset = (y * width + x) * 4;
      let content: boolean;
      if (transparent) {
        content = (data[offset + 3] ?? 0) >= CONTENT_ALPHA;
      } else {
        const dr = (data[offset] ?? 0) - backR;
        const dg = (data[offset + 1] ?? 0) - backG;
        const db = (data[offset + 2] ?? 0) - backB;
        content = Math.sqrt(dr * dr + dg * dg + db * db) >= CONTENT_DISTANCE;
      }
      if (!content) continue;
      count += 1;
      if (x < minX) minX = x;
      if (y < minY) minY = y;
      if (x > maxX) maxX = x;
      if (y > maxY) maxY = y;
    }
  }
  const whole: Box = { left: 0, top: 0, right: width - 0.001, bottom: height - 0.001 };
  const share = count / (Math.ceil(width / 2) * Math.ceil(height / 2));
  if (count === 0 || share < MIN_CONTENT_SHARE || share > MAX_CONTENT_SHARE) return whole;
  const margin = Math.max(1, Math.round(Math.min(width, height) * 0.025));
  return {
    left: Math.max(0, minX - margin),
    top: Math.max(0, minY - margin),
    right: Math.min(whole.right, maxX + margin),
    bottom: Math.min(whole.bottom, maxY + margin),
  };
}

/** 64 bits, the first shifted in ending as the most significant. */
function bitsToHash(bits: readonly boolean[]): bigint {
  let high = 0;
  let low = 0;
  bits.forEach((bit, index) => {
    if (!bit) return;
    if (index < 32) high |= 1 << (31 - index);
    else low |= 1 << (63 - index);
  });
  return (BigInt(high >>> 0) << 32n) | BigInt(low >>> 0);
}

/** A hash with the bits whose samples were visible. */
interface MaskedHash {
  hash: bigint;
  visible: bigint;
}

/** Whether the pixel at a byte offset is hidden. */
type HiddenAt = (offset: number) => boolean;

function differenceHash(picture: PixelPicture, box: Box, hiddenAt: HiddenAt): MaskedHash {
  const bits: boolean[] = [];
  const visible: boolean[] = [];
  for (let row = 0; row < 8; row += 1) {
    for (let column = 0; column < 8; column += 1) {
      const leftAt = sampleOffset(picture, box, column / 9, row / 8);
      const rightAt = sampleOffset(picture, box, (column + 1) / 9, row / 8);
      bits.push(luminance(picture.data, leftAt) > luminance(picture.data, rightAt));
      visible.push(!hiddenAt(leftAt) && !hiddenAt(rightAt));
    }
  }
  return { hash: bitsToHash(bits), visible: bitsToHash(visible) };
}

function averageHash(picture: PixelPicture, box: Box, hiddenAt: HiddenAt): MaskedHash {
  const values: number[] = [];
  const visible: boolean[] = [];
  let sum = 0;
  let count = 0;
  for (let row = 0; row < 8; row += 1) {
    for (let column = 0; column < 8; column += 1) {
      const offset = sampleOffset(picture, box, (column + 0.5) / 8, (row + 0.5) / 8);
      const value = luminance(picture.data, offset);
      values.push(value);
      visible.push(!hiddenAt(offset));
      if (hiddenAt(offset)) continue;
      sum += value;
      count += 1;
    }
  }
  const mean = sum / Math.max(1, count);
  return { hash: bitsToHash(values.map((value) => value >= mean)), visible: bitsToHash(visible) };
}

function colorLayout(picture: PixelPicture, box: Box, hiddenAt: HiddenAt): { color: number[]; visibleColor: boolean[] } {
  const layout: number[] = [];
  const visibleColor: boolean[] = [];
  for (let cellRow = 0; cellRow < 3; cellRow += 1) {
    for (let cellColumn = 0; cellColumn < 3; cellColumn += 1) {
      let red = 0;
      let green = 0;
      let blue = 0;
      let weight = 0;
      let visible = true;
      for (let i = 0; i < 3; i += 1) {
        for (let j = 0; j < 3; j += 1) {
          const offset = sampleOffset(picture, box, (cellColumn + (j + 0.5) / 3) / 3, (cellRow + (i + 0.5) / 3) / 3);
          if (hiddenAt(offset)) visible = false;
          const alpha = (picture.data[offset + 3] ?? 0) / 255;
          if (alpha < 0.08) continue;
          red += (picture.data[offset] ?? 0) * alpha;
          green += (picture.data[offset + 1] ?? 0) * alpha;
          blue += (picture.data[offset + 2] ?? 0) * alpha;
          weight += alpha;
        }
      }
      for (const channelSum of [red, green, blue]) layout.push(Math.round(channelSum / Math.max(1, weight) / 16));
      visibleColor.push(visible);
    }
  }
  return { color: layout, visibleColor };
}

/** A fingerprint with what of it the hidden pixels left to compare. */
export interface MaskedFingerprint extends PictureFingerprint {
  /** Bits of each hash whose samples are all visible. */
  visible: { hash: bigint; averageHash: bigint; centerHash: bigint };
  /** Colour-layout cells (3 × 3, row by row) whose samples are all visible. */
  visibleColor: boolean[];
}

/**
 * The fingerprint of a picture that something covers in part (`hidden` marks those pixels, one
 * byte per pixel): hidden pixels count as no content and their samples as unknown. Without
 * hidden pixels it is the fingerprint itself.
 */
export function maskedFingerprint(picture: PixelPicture, hidden: Uint8Array | null): MaskedFingerprint {
  const hiddenAt: HiddenAt = hidden ? (offset) => hidden[offset >> 2] === 1 : () => false;
  const box = contentBox(picture, hidden);
  const insetX = (box.right - box.left) * 0.12;
  const insetY = (box.bottom - box.top) * 0.12;
  const inner: Box = { left: box.left + insetX, top: box.top + insetY, right: box.right - insetX, bottom: box.bottom - insetY };
  const difference = differenceHash(picture, box, hiddenAt);
  const average = averageHash(picture, box, hiddenAt);
  const center = differenceHash(picture, inner, hiddenAt);
  return {
    hash: difference.hash,
    averageHash: average.hash,
    centerHash: center.hash,
    visible: { hash: difference.visible, averageHash: average.visible, centerHash: center.visible },
    ...colorLayout(picture, box, hiddenAt),
  };
}

export function fingerprintPicture(picture: PixelPicture): PictureFingerprint {
  const { hash, averageHash, centerHash, color } = maskedFingerprint(picture, null);
  return { hash, averageHash, centerHash, color };
}

const UINT64_MAX = (1n << 64n) - 1n;

/** Lower-case hexadecimal without leading zeros ("0" for zero). */
export function hashText(hash: bigint): string {
  return hash.toString(16);
}

/** A hash written as hexadecimal; null when the text is no unsigned 64-bit number. */
export function parseHash(text: unknown): bigint | null {
  if (typeof text !== 'string' || !/^[0-9a-f]{1,16}$/i.test(text)) return null;
  const value = BigInt(`0x${text}`);
  return value <= UINT64_MAX ? value : null;
}

/** The key of learned matches: the three hashes in hexadecimal joined by colons. */
export function fingerprintKey(print: Pick<PictureFingerprint, 'hash' | 'averageHash' | 'centerHash'>): string {
  return `${hashText(print.hash)}:${hashText(print.averageHash)}:${hashText(print.centerHash)}`;
}
