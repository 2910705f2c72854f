// The fingerprint of an item region as the catalogue would compute it from the item's icon: the
// region resampled to the icon scale of the catalogue, with the stack count and found-in-raid
// mark the game draws over the icon's lower right corner hidden from the comparison.

import { maskedFingerprint, type MaskedFingerprint } from '../accounting/fingerprint';
import type { Grid } from './grid';
import type { PixelPicture } from './preprocess';
import type { CellRect } from './segmentation';

/** Pixels per cell of the catalogue's icons. */
export const ICON_CELL_PIXELS = 64;

// The corner the captions take, in icon pixels: the count and the mark beside it stay within
// the last cell's width and a third of its height.
const CAPTION_WIDTH = ICON_CELL_PIXELS;
const CAPTION_HEIGHT = 26;
const CAPTION_SPREAD = 2;
// The largest side of one caption mark: a digit or the check mark.
const CAPTION_MARK_SIZE = 24;
// Pixels with the patch 3 pixels away on all four sides lie inside a stroke wider than a caption's.
const STROKE_REACH = 3;
const MAX_SOLID_SHARE = 0.1;

/**
 * The region's pixels (inside its outer grid lines, 2 pixels in, as the game pads icons) resampled
 * to the catalogue's icon size, each pixel taking the pixel under its centre.
 */
export function iconScaleCrop(picture: PixelPicture, region: CellRect, grid: Pick<Grid, 'vertical' | 'horizontal'>): PixelPicture {
  const width = region.width * ICON_CELL_PIXELS;
  const height = region.height * ICON_CELL_PIXELS;
  const span = (lines: readonly number[], first: number, count: number, size: number): [number, number] => {
    const from = Math.min(size - 1, Math.max(0, Math.floor((lines[first] ?? 0) + 2)));
    const to = Math.max(from + 1, Math.min(size, Math.ceil((lines[first + count] ?? size) - 2)));
    return [from, to - from];
  };
  const [left, sourceWidth] = span(grid.vertical, region.column, region.width, picture.width);
  const [top, sourceHeight] = span(grid.horizontal, region.row, region.height, picture.height);
  const data = new Uint8ClampedArray(width * height * 4);
  const columns = new Int32Array(width);
  for (let x = 0; x < width; x += 1) columns[x] = (left + Math.min(sourceWidth - 1, Math.floor(((x + 0.5) * sourceWidth) / width))) * 4;
  // Whole pixels are copied as 32-bit words; a buffer that starts off a word boundary is copied first.
  const bytes = picture.data.byteOffset % 4 === 0 ? picture.data : picture.data.slice();
  const source = new Uint32Array(bytes.buffer, bytes.byteOffset, picture.width * picture.height);
  const target = new Uint32Array(data.buffer);
  for (let y = 0; y < height; y += 1) {
    const sourceRow = (top + Math.min(sourceHeight - 1, Math.floor(((y + 0.5) * sourceHeight) / height))) * picture.width;
    const targetRow = y * width;
    for (let x = 0; x < width; x += 1) target[targetRow + x] = source[sourceRow + ((columns[x] as number) >> 2)] as number;
  }
  return { width, height, data };
}

/** Light, nearly grey pixels of caption text and the gold of the found-in-raid mark. */
function captionColored(r: number, g: number, b: number): boolean {
  const low = Math.min(r, g, b);
  const high = Math.max(r, g, b);
  if (low >= 170 && high - low <= 48) return true;
  return r >= 190 && g >= 150 && g <= 225 && b <= 130 && r - b >= 90;
}

/**
 * Caption pixels in the lower right corner of an icon-scale crop, widened a little; null when there
 * are none. Captions are small marks (a digit, the check mark): a light patch larger than that is
 * part of the icon.
 */
export function captionMask(picture: PixelPicture): Uint8Array | null {
  const { width, height, data } = picture;
  const left = Math.max(0, width - CAPTION_WIDTH);
  const top = Math.max(0, height - CAPTION_HEIGHT);
  const zoneWidth = width - left;
  const zone = new Uint8Array(zoneWidth * (height - top));
  for (let y = top; y < height; y += 1) {
    for (let x = left; x < width; x += 1) {
      const o = (y * width + x) * 4;
      if (captionColored(data[o] as number, data[o + 1] as number, data[o + 2] as number)) zone[(y - top) * zoneWidth + x - left] = 1;
    }
  }
  let mask: Uint8Array | null = null;
  const stack: number[] = [];
  const mark: number[] = [];
  for (let start = 0; start < zone.length; start += 1) {
    if (zone[start] !== 1) continue;
    // One 4-connected patch of caption colour, its extent measured as it is collected.
    zone[start] = 2;
    stack.push(start);
    mark.length = 0;
    let minX = zoneWidth;
    let maxX = -1;
    let minY = Infinity;
    let maxY = -1;
    while (stack.length) {
      const at = stack.pop() as number;
      mark.push(at);
      const x = at % zoneWidth;
      const y = (at - x) / zoneWidth;
      minX = Math.min(minX, x);
      maxX = Math.max(maxX, x);
      minY = Math.min(minY, y);
      maxY = Math.max(maxY, y);
      for (const next of [x > 0 ? at - 1 : -1, x < zoneWidth - 1 ? at + 1 : -1, at - zoneWidth, at + zoneWidth]) {
        if (next >= 0 && next < zone.length && zone[next] === 1) {
          zone[next] = 2;
          stack.push(next);
        }
      }
    }
    if (maxX - minX >= CAPTION_MARK_SIZE || maxY - minY >= CAPTION_MARK_SIZE) continue;
    // Caption marks are drawn in thin strokes; a solid patch is part of the icon.
    const inside = (at: number) => at >= 0 && at < zone.length && zone[at] === 2;
    const solid = mark.filter((at) => {
      const x = at % zoneWidth;
      return x >= STROKE_REACH && x < zoneWidth - STROKE_REACH && inside(at - STROKE_REACH) && inside(at + STROKE_REACH) && inside(at - STROKE_REACH * zoneWidth) && inside(at + STROKE_REACH * zoneWidth);
    }).length;
    if (solid > mark.length * MAX_SOLID_SHARE) continue;
    mask ??= new Uint8Array(width * height);
    for (const at of mark) {
      const x = left + (at % zoneWidth);
      const y = top + Math.floor(at / zoneWidth);
      for (let my = Math.max(0, y - CAPTION_SPREAD); my <= Math.min(height - 1, y + CAPTION_SPREAD); my += 1) {
        mask.fill(1, my * width + Math.max(0, x - CAPTION_SPREAD), my * width + Math.min(width, x + CAPTION_SPREAD + 1));
      }
    }
  }
  return mask;
}

/** The region's fingerprint on the catalogue's scale, captions hidden. */
export function regionFingerprint(picture: PixelPicture, region: CellRect, grid: Pick<Grid, 'vertical' | 'horizontal'>): MaskedFingerprint {
  const icon = iconScaleCrop(picture, region, grid);
  return maskedFingerprint(icon, captionMask(icon));
}
