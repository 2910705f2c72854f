// Splits a grid's occupied cells into item rectangles, cuts a region out of the picture and finds
// the region under a point.

import { ridge, type Grid, type LuminancePicture } from './grid';
import type { PixelPicture } from './preprocess';

export interface CellRect {
  column: number;
  row: number;
  /** Cells. */
  width: number;
  height: number;
}

export interface Segment extends CellRect {
  /** 0..100: mean cell score. */
  confidence: number;
}

const OCCUPIED_VARIANCE = 180;
const CELL_INSET = 0.16;
const LINE_END_MARGIN = 3;
// A drawn line is darker than the pixels beside it by this much, along this share of its length.
const LINE_CONTRAST = 20;
const DRAWN_SHARE = 0.12;
const PLAIN_PART_DIFFERENCE = 25;

/** Mean and variance of the luminance at every second pixel of the cell's middle; null when the middle is empty. */
function cellStatistics(picture: LuminancePicture, grid: Grid, column: number, row: number): { mean: number; variance: number } | null {
  const left = grid.vertical[column] as number;
  const right = grid.vertical[column + 1] as number;
  const top = grid.horizontal[row] as number;
  const bottom = grid.horizontal[row + 1] as number;
  const x0 = Math.max(0, Math.ceil(left + CELL_INSET * grid.cellWidth));
  const x1 = Math.min(picture.width, Math.floor(right - CELL_INSET * grid.cellWidth));
  const y0 = Math.max(0, Math.ceil(top + CELL_INSET * grid.cellHeight));
  const y1 = Math.min(picture.height, Math.floor(bottom - CELL_INSET * grid.cellHeight));
  let n = 0;
  let sum = 0;
  let squares = 0;
  for (let y = y0; y < y1; y += 2) {
    for (let x = x0; x < x1; x += 2) {
      const value = picture.values[y * picture.width + x] as number;
      n += 1;
      sum += value;
      squares += value * value;
    }
  }
  if (!n) return null;
  const mean = sum / n;
  return { mean, variance: squares / n - mean * mean };
}

/**
 * Whether the grid line at `at` (x for a vertical line) is drawn between `start` and `end`: along
 * a good part of it, the line's pixels are darker than the pixels on both sides. A tooltip over
 * part of the line leaves the rest drawn; an icon drawn over the line position leaves none. A thin
 * light line in its place (the frame of a tooltip lying on it) separates the cells too: no icon
 * continues across there.
 */
function lineDrawn(picture: LuminancePicture, vertical: boolean, at: number, start: number, end: number): boolean {
  const { width, height, values } = picture;
  if (at < 2 || at >= (vertical ? width : height) - 2) return false;
  const across = vertical ? 1 : width;
  let samples = 0;
  let drawn = 0;
  for (let along = Math.max(0, start + LINE_END_MARGIN); along < Math.min(vertical ? height : width, end - LINE_END_MARGIN); along += 2) {
    const index = vertical ? along * width + at : at * width + along;
    samples += 1;
    const before2 = values[index - 2 * across] as number;
    const before1 = values[index - across] as number;
    const value = values[index] as number;
    const after1 = values[index + across] as number;
    const after2 = values[index + 2 * across] as number;
    if (ridge(before2, before1, value, after1, after2) >= LINE_CONTRAST || ridge(255 - before2, 255 - before1, 255 - value, 255 - after1, 255 - after2) >= LINE_CONTRAST) drawn += 1;
  }
  return samples > 0 && drawn >= samples * DRAWN_SHARE;
}

export function segmentRegions(picture: LuminancePicture, grid: Grid): Segment[] {
  const { columns, rows } = grid;
  const scores = new Array<number>(columns * rows).fill(-1);
  const means = new Array<number>(columns * rows).fill(0);
  const quiet: number[] = [];
  for (let row = 0; row < rows; row += 1) {
    for (let column = 0; column < columns; column += 1) {
      const cell = cellStatistics(picture, grid, column, row);
      if (!cell) continue;
      means[row * columns + column] = cell.mean;
      if (cell.variance >= OCCUPIED_VARIANCE) scores[row * columns + column] = Math.min(100, Math.round((cell.variance / OCCUPIED_VARIANCE) * 55));
      else quiet.push(cell.mean);
    }
  }
  // An icon can be plain across a cell's middle, as quiet as an empty cell but not as light or
  // dark: such a cell is taken as occupied too.
  const emptyLook = quiet.length ? [...quiet].sort((a, b) => a - b)[Math.floor(quiet.length / 2)] as number : null;
  const inGrid = (column: number, row: number) => column >= 0 && row >= 0 && column < columns && row < rows;
  const occupied = (column: number, row: number) => inGrid(column, row) && (scores[row * columns + column] as number) >= 0;
  const plainPart = (column: number, row: number) =>
    inGrid(column, row) && emptyLook !== null && Math.abs((means[row * columns + column] as number) - emptyLook) >= PLAIN_PART_DIFFERENCE;
  const joined = (column: number, row: number, toColumn: number, toRow: number): boolean => {
    if (toColumn !== column) {
      const line = grid.vertical[Math.max(column, toColumn)] as number;
      return !lineDrawn(picture, true, line, grid.horizontal[row] as number, grid.horizontal[row + 1] as number);
    }
    const line = grid.horizontal[Math.max(row, toRow)] as number;
    return !lineDrawn(picture, false, line, grid.vertical[column] as number, grid.vertical[column + 1] as number);
  };
  const visited = new Uint8Array(columns * rows);
  const regions: Segment[] = [];
  for (let row = 0; row < rows; row += 1) {
    for (let column = 0; column < columns; column += 1) {
      if (!(occupied(column, row) || plainPart(column, row)) || visited[row * columns + column]) continue;
      const cells: [number, number][] = [];
      const stack: [number, number][] = [[column, row]];
      visited[row * columns + column] = 1;
      while (stack.length) {
        const [c, r] = stack.pop() as [number, number];
        cells.push([c, r]);
        // Pushed in reverse so that left, right, above, below are visited in that order.
        const neighbours: [number, number][] = [[c, r + 1], [c, r - 1], [c + 1, r], [c - 1, r]];
        for (const [nc, nr] of neighbours) {
          if (!(occupied(nc, nr) || plainPart(nc, nr)) || visited[nr * columns + nc] || !joined(c, r, nc, nr)) continue;
          visited[nr * columns + nc] = 1;
          stack.push([nc, nr]);
        }
      }
      const cs = cells.map(([c]) => c);
      const rs = cells.map(([, r]) => r);
      const first = { column: Math.min(...cs), row: Math.min(...rs) };
      regions.push({
        ...first,
        width: Math.max(...cs) - first.column + 1,
        height: Math.max(...rs) - first.row + 1,
        confidence: Math.round(cells.reduce((sum, [c, r]) => sum + Math.max(0, scores[r * columns + c] as number), 0) / cells.length),
      });
    }
  }
  return regions.sort((a, b) => a.row - b.row || a.column - b.column);
}

export function cropRegion(picture: PixelPicture, region: CellRect, grid: Pick<Grid, 'vertical' | 'horizontal'>): PixelPicture {
  const span = (lines: readonly number[], first: number, count: number, size: number): [number, number] => {
    const from = Math.min(size - 1, Math.max(0, Math.floor((lines[first] ?? 0) + 2)));
    const to = Math.max(from + 1, Math.min(size, Math.ceil((lines[first + count] ?? size) - 2)));
    return [from, to];
  };
  const [left, right] = span(grid.vertical, region.column, region.width, picture.width);
  const [top, bottom] = span(grid.horizontal, region.row, region.height, picture.height);
  const width = right - left;
  const height = bottom - top;
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    const from = ((top + y) * picture.width + left) * 4;
    data.set(picture.data.subarray(from, from + width * 4), y * width * 4);
  }
  return { width, height, data };
}

/** Index of the cell holding `position` on one axis, or -1. */
export function cellIndex(lines: readonly number[], count: number, position: number): number {
  for (let index = 0; index < count; index += 1) {
    if ((lines[index] as number) <= position && position < (lines[index + 1] as number)) return index;
  }
  return -1;
}

export function regionAt<Region extends CellRect>(
  grid: Pick<Grid, 'vertical' | 'horizontal' | 'columns' | 'rows'>,
  regions: readonly Region[],
  x: number,
  y: number,
): Region | null {
  const column = cellIndex(grid.vertical, grid.columns, x);
  const row = cellIndex(grid.horizontal, grid.rows, y);
  if (column < 0 || row < 0) return null;
  return (
    regions.find((region) => region.column <= column && column < region.column + region.width && region.row <= row && row < region.row + region.height) ??
    null
  );
}
