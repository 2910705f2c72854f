// Small pictures for recogniser tests: a light ground with dark grid lines and filled cells.

import type { PixelPicture } from './preprocess';

export type Paint = (x: number, y: number) => number | null;

/** A grey picture of `width` × `height` with luminance `ground`, single pixels decided by `paint`. */
export function greyPicture(width: number, height: number, ground: number, paint: Paint = () => null): PixelPicture {
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    for (let x = 0; x < width; x += 1) {
      const value = paint(x, y) ?? ground;
      data.set([value, value, value, 255], (y * width + x) * 4);
    }
  }
  return { width, height, data };
}

export interface TestGrid {
  origin: number;
  step: number;
  columns: number;
  rows: number;
  /** Line indexes (vertical) left out. */
  missingVertical?: number[];
  /** Cells [column, row] holding a bright block. */
  filled?: [number, number][];
  /** Line segments between two filled cells that are not drawn: [column, row] of the right or lower cell and the axis. */
  open?: { column: number; row: number; axis: 'x' | 'y' }[];
}

const GROUND = 150;
const LINE = 10;

/** A picture of a grid of 1-pixel dark lines over a light ground, with filled cells. */
export function gridPicture(grid: TestGrid, size = grid.origin * 2 + grid.step * Math.max(grid.columns, grid.rows)): PixelPicture {
  const { origin, step } = grid;
  const filled = new Set((grid.filled ?? []).map(([c, r]) => `${c}:${r}`));
  const open = grid.open ?? [];
  return greyPicture(size, size, GROUND, (x, y) => {
    const inside = x >= origin && y >= origin && x <= origin + grid.columns * step && y <= origin + grid.rows * step;
    if (!inside) return null;
    const column = Math.floor((x - origin) / step);
    const row = Math.floor((y - origin) / step);
    const onVertical = (x - origin) % step === 0 && !(grid.missingVertical ?? []).includes((x - origin) / step);
    const onHorizontal = (y - origin) % step === 0;
    const isOpen = open.some((gap) =>
      gap.axis === 'x'
        ? onVertical && (x - origin) / step === gap.column && Math.floor((y - origin) / step) === gap.row
        : onHorizontal && (y - origin) / step === gap.row && Math.floor((x - origin) / step) === gap.column,
    );
    if ((onVertical || onHorizontal) && !isOpen) return LINE;
    if (isOpen) return GROUND;
    // A filled cell shows a bright block in its middle, like an icon.
    const inBlock = (offset: number) => offset >= step * 0.3 && offset < step * 0.7;
    if (filled.has(`${column}:${row}`) && inBlock((x - origin) % step) && inBlock((y - origin) % step)) return 240;
    return GROUND;
  });
}
