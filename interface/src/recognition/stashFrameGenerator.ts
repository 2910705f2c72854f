// Synthetic stash frames with their ground truth, for tests and benchmarks of the recogniser: a
// stash grid at a game screen size, catalogue icons scaled onto items of several sizes, stack
// counts and found-in-raid marks over icon corners, pixel noise, and a tooltip over part of it.

import type { PixelPicture } from './preprocess';

export interface FrameIcon {
  itemId: string;
  /** Cells. */
  width: number;
  height: number;
  picture: PixelPicture;
}

export interface PlacedItem {
  itemId: string;
  column: number;
  row: number;
  width: number;
  height: number;
  count: number;
  foundInRaid: boolean;
  /** Partly or wholly under the tooltip. */
  covered: boolean;
}

export interface Rect {
  left: number;
  top: number;
  right: number;
  bottom: number;
}

export interface StashFrame {
  picture: PixelPicture;
  /** Line positions as drawn (the first pixel of each line). */
  vertical: number[];
  horizontal: number[];
  /** Pixels per cell including one line. */
  pitch: number;
  items: PlacedItem[];
  /** Cells no item covers and the tooltip leaves visible, as [column, row]. */
  emptyCells: [number, number][];
  tooltip: Rect;
}

export interface FrameOptions {
  screenWidth: number;
  screenHeight: number;
  seed: number;
  /** Share of the grid's cells to fill with items, 0..1. */
  fill?: number;
  columns?: number;
  noise?: number;
}

/** Cell pitch of the game's stash at a screen height: 63 pixels at 1080 lines, 84 at 1440. */
export const stashPitch = (screenHeight: number) => Math.round((screenHeight * 63) / 1080);

/** Small deterministic generator (mulberry32), so a seed always gives the same frame. */
export function seededRandom(seed: number): () => number {
  let state = seed >>> 0;
  return () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

type Rgb = readonly [number, number, number];

const SCREEN: Rgb = [44, 47, 46];
const PANEL: Rgb = [58, 61, 60];
const CELL: Rgb = [80, 83, 81];
const LINE: Rgb = [12, 13, 13];
const CAPTION: Rgb = [226, 226, 218];
const FIR_MARK: Rgb = [235, 196, 80];
const TOOLTIP: Rgb = [22, 24, 24];
const TOOLTIP_TEXT: Rgb = [200, 204, 196];

// 3 × 5 digits, rows top to bottom, three bits each.
const DIGITS = ['111101101101111', '010110010010111', '111001111100111', '111001111001111', '101101111001001',
  '111100111001111', '111100111101111', '111001010010010', '111101111101111', '111101111001111'];

class Canvas {
  readonly data: Uint8ClampedArray;
  constructor(readonly width: number, readonly height: number) {
    this.data = new Uint8ClampedArray(width * height * 4);
  }

  fill(left: number, top: number, right: number, bottom: number, [r, g, b]: Rgb): void {
    for (let y = Math.max(0, Math.round(top)); y < Math.min(this.height, Math.round(bottom)); y += 1) {
      for (let x = Math.max(0, Math.round(left)); x < Math.min(this.width, Math.round(right)); x += 1) {
        const o = (y * this.width + x) * 4;
        this.data[o] = r;
        this.data[o + 1] = g;
        this.data[o + 2] = b;
        this.data[o + 3] = 255;
      }
    }
  }

  /** The picture scaled into the rectangle, each pixel taking the source pixel under its centre. */
  draw(picture: PixelPicture, left: number, top: number, width: number, height: number): void {
    for (let y = 0; y < height && top + y < this.height; y += 1) {
      const sy = Math.min(picture.height - 1, Math.floor(((y + 0.5) * picture.height) / height));
      for (let x = 0; x < width && left + x < this.width; x += 1) {
        const sx = Math.min(picture.width - 1, Math.floor(((x + 0.5) * picture.width) / width));
        const from = (sy * picture.width + sx) * 4;
        const to = ((top + y) * this.width + left + x) * 4;
        this.data.set(picture.data.subarray(from, from + 3), to);
        this.data[to + 3] = 255;
      }
    }
  }

  /** Digits of `text` with their right edge at `right` and bottom at `bottom`; returns the left edge. */
  digits(text: string, right: number, bottom: number, scale: number, color: Rgb): number {
    const advance = 4 * scale;
    let left = right - text.length * advance + scale;
    const start = left;
    for (const char of text) {
      const glyph = DIGITS[Number(char)] ?? '';
      for (let i = 0; i < 15; i += 1) {
        if (glyph[i] !== '1') continue;
        const gx = left + (i % 3) * scale;
        const gy = bottom - 5 * scale + Math.floor(i / 3) * scale;
        this.fill(gx, gy, gx + scale, gy + scale, color);
      }
      left += advance;
    }
    return start;
  }

  /** Noise over everything but the given rectangles. */
  noise(random: () => number, amplitude: number, spared: readonly Rect[]): void {
    if (amplitude <= 0) return;
    for (let o = 0; o < this.data.length; o += 4) {
      const x = (o / 4) % this.width;
      const y = Math.floor(o / 4 / this.width);
      if (spared.some((rect) => x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)) continue;
      const shift = (random() + random() + random() - 1.5) * amplitude;
      this.data[o] = (this.data[o] as number) + shift;
      this.data[o + 1] = (this.data[o + 1] as number) + shift;
      this.data[o + 2] = (this.data[o + 2] as number) + shift;
    }
  }
}

function placeItems(icons: readonly FrameIcon[], columns: number, rows: number, fill: number, random: () => number): Omit<PlacedItem, 'covered'>[] {
  const taken = new Uint8Array(columns * rows);
  const placed: Omit<PlacedItem, 'covered'>[] = [];
  let used = 0;
  const free = (column: number, row: number, width: number, height: number) => {
    if (column + width > columns || row + height > rows) return false;
    for (let r = row; r < row + height; r += 1) for (let c = column; c < column + width; c += 1) if (taken[r * columns + c]) return false;
    return true;
  };
  for (let attempt = 0; attempt < 400 && used < fill * columns * rows; attempt += 1) {
    const icon = icons[Math.floor(random() * icons.length)] as FrameIcon;
    const column = Math.floor(random() * columns);
    const row = Math.floor(random() * rows);
    if (!free(column, row, icon.width, icon.height)) continue;
    for (let r = row; r < row + icon.height; r += 1) for (let c = column; c < column + icon.width; c += 1) taken[r * columns + c] = 1;
    used += icon.width * icon.height;
    const stack = random() < 0.35;
    placed.push({
      itemId: icon.itemId,
      column,
      row,
      width: icon.width,
      height: icon.height,
      count: stack ? 2 + Math.floor(random() * 98) : 1,
      foundInRaid: random() < 0.4,
    });
  }
  return placed;
}

const overlaps = (a: Rect, b: Rect) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

/** A stash frame built from catalogue icons, with the truth of what it shows. */
export function generateStashFrame(icons: readonly FrameIcon[], options: FrameOptions): StashFrame {
  const { screenWidth, screenHeight } = options;
  const random = seededRandom(options.seed);
  const pitch = stashPitch(screenHeight);
  const lineWidth = 1;
  const columns = options.columns ?? 10;
  const top = Math.round(screenHeight * 0.12) + Math.floor(random() * pitch);
  const rows = Math.floor((screenHeight - top - Math.round(screenHeight * 0.05)) / pitch);
  const left = Math.round(screenWidth * 0.08) + Math.floor(random() * pitch);
  const vertical = Array.from({ length: columns + 1 }, (_, index) => left + index * pitch);
  const horizontal = Array.from({ length: rows + 1 }, (_, index) => top + index * pitch);
  const gridRight = (vertical[columns] as number) + lineWidth;
  const gridBottom = (horizontal[rows] as number) + lineWidth;

  const canvas = new Canvas(screenWidth, screenHeight);
  canvas.fill(0, 0, screenWidth, screenHeight, SCREEN);
  canvas.fill(left - pitch / 2, top - pitch, gridRight + pitch / 2, gridBottom + pitch / 3, PANEL);
  canvas.fill(left, top, gridRight, gridBottom, CELL);
  // The game's cells carry a faint diagonal hatch.
  for (let y = top; y < gridBottom; y += 1) {
    for (let x = left + ((y - top) % 6); x < gridRight; x += 6) canvas.fill(x, y, x + 1, y + 1, [86, 89, 87]);
  }
  for (const x of vertical) canvas.fill(x, top, x + lineWidth, gridBottom, LINE);
  for (const y of horizontal) canvas.fill(left, y, gridRight, y + lineWidth, LINE);

  const scale = Math.max(2, Math.round(pitch / 21));
  const iconRectOf = (item: Pick<PlacedItem, 'column' | 'row' | 'width' | 'height'>): Rect => ({
    left: (vertical[item.column] as number) + 2,
    top: (horizontal[item.row] as number) + 2,
    right: (vertical[item.column + item.width] as number) - 2,
    bottom: (horizontal[item.row + item.height] as number) - 2,
  });
  const placed = placeItems(icons, columns, rows, options.fill ?? 0.55, random);
  const byId = new Map(icons.map((icon) => [icon.itemId, icon]));
  for (const item of placed) {
    // The game pads an icon by a pixel or two inside its cells.
    const { left: x, top: y, right, bottom } = iconRectOf(item);
    canvas.draw((byId.get(item.itemId) as FrameIcon).picture, x, y, right - x, bottom - y);
    let captionLeft = right - scale;
    if (item.count > 1) captionLeft = canvas.digits(String(item.count), right - scale, bottom - scale, scale, CAPTION) - scale;
    if (item.foundInRaid) {
      // A small check mark left of the count.
      for (let i = 0; i < 3 * scale; i += 1) canvas.fill(captionLeft - 5 * scale + i, bottom - 2 * scale - i, captionLeft - 5 * scale + i + scale, bottom - scale - i, FIR_MARK);
      canvas.fill(captionLeft - 6 * scale, bottom - 3 * scale, captionLeft - 5 * scale, bottom - 2 * scale, FIR_MARK);
    }
  }

  // A tooltip over part of the grid, as when the cursor rests on an item.
  const tooltipWidth = Math.round(pitch * (3 + random() * 2));
  const tooltipHeight = Math.round(pitch * (1.2 + random()));
  const tipLeft = left + Math.floor(random() * (columns * pitch - tooltipWidth));
  const tipTop = top + Math.floor(random() * (rows * pitch - tooltipHeight));
  const tooltip: Rect = { left: tipLeft, top: tipTop, right: tipLeft + tooltipWidth, bottom: tipTop + tooltipHeight };
  canvas.fill(tooltip.left - 1, tooltip.top - 1, tooltip.right + 1, tooltip.bottom + 1, [120, 124, 120]);
  canvas.fill(tooltip.left, tooltip.top, tooltip.right, tooltip.bottom, TOOLTIP);
  for (let line = 0; line * 8 * scale + 10 * scale < tooltipHeight; line += 1) {
    canvas.digits(String(Math.floor(random() * 1e6)), tooltip.right - 2 * scale, tooltip.top + 8 * scale * (line + 1), scale, TOOLTIP_TEXT);
  }

  // Icons are copied to the screen as they are rendered; the ground around them carries noise.
  canvas.noise(random, options.noise ?? 6, placed.map(iconRectOf));

  const cellRect = (column: number, row: number, width: number, height: number): Rect => ({
    left: vertical[column] as number,
    top: horizontal[row] as number,
    right: (vertical[column + width] as number) + lineWidth,
    bottom: (horizontal[row + height] as number) + lineWidth,
  });
  const items = placed.map((item) => ({ ...item, covered: overlaps(cellRect(item.column, item.row, item.width, item.height), tooltip) }));
  const emptyCells: [number, number][] = [];
  for (let row = 0; row < rows; row += 1) {
    for (let column = 0; column < columns; column += 1) {
      const inItem = placed.some((item) => item.column <= column && column < item.column + item.width && item.row <= row && row < item.row + item.height);
      if (!inItem && !overlaps(cellRect(column, row, 1, 1), tooltip)) emptyCells.push([column, row]);
    }
  }
  return { picture: { width: screenWidth, height: screenHeight, data: canvas.data }, vertical, horizontal, pitch, items, emptyCells, tooltip };
}
