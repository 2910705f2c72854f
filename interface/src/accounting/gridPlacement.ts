// Whether rectangular items fit a grid, found by a bounded depth-first search over positions.

export const PLACEMENT_STEP_LIMIT = 50_000;
const MAX_GRID_CELLS = 500;

export interface PlacementItem {
  id: string;
  width: number;
  height: number;
  /** False keeps the item in its given orientation. */
  canRotate?: boolean;
}

export interface Placement {
  id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  rotated: boolean;
}

export type PlacementResult =
  | { status: 'placed'; placements: Placement[]; visited: number }
  | { status: 'limit' | 'impossible'; visited: number };

const wholeAtLeastOne = (value: number) => Number.isInteger(value) && value >= 1;

export function placeItems(items: readonly PlacementItem[], gridWidth: number, gridHeight: number): PlacementResult {
  if (!wholeAtLeastOne(gridWidth) || !wholeAtLeastOne(gridHeight) || gridWidth * gridHeight > MAX_GRID_CELLS) {
    return { status: 'impossible', visited: 0 };
  }
  if (items.some((item) => !item.id || !wholeAtLeastOne(item.width) || !wholeAtLeastOne(item.height))) {
    return { status: 'impossible', visited: 0 };
  }
  const area = items.reduce((sum, item) => sum + item.width * item.height, 0);
  if (area > gridWidth * gridHeight) return { status: 'impossible', visited: 0 };

  // Array.prototype.sort is stable, so equal areas keep their given order.
  const ordered = [...items].sort((a, b) => b.width * b.height - a.width * a.height);
  const occupied = new Uint8Array(gridWidth * gridHeight);
  const placements: Placement[] = [];
  let visited = 0;
  let limitReached = false;

  const isFree = (x: number, y: number, width: number, height: number) => {
    for (let row = y; row < y + height; row += 1) {
      for (let column = x; column < x + width; column += 1) {
        if (occupied[row * gridWidth + column]) return false;
      }
    }
    return true;
  };
  const mark = (x: number, y: number, width: number, height: number, value: 0 | 1) => {
    for (let row = y; row < y + height; row += 1) occupied.fill(value, row * gridWidth + x, row * gridWidth + x + width);
  };

  const search = (index: number): boolean => {
    const item = ordered[index];
    if (item === undefined) return true;
    visited += 1;
    if (visited > PLACEMENT_STEP_LIMIT) {
      limitReached = true;
      return false;
    }
    const orientations: [number, number, boolean][] = [[item.width, item.height, false]];
    if (item.width !== item.height && item.canRotate !== false) orientations.push([item.height, item.width, true]);
    for (const [width, height, rotated] of orientations) {
      for (let y = 0; y + height <= gridHeight; y += 1) {
        for (let x = 0; x + width <= gridWidth; x += 1) {
          if (!isFree(x, y, width, height)) continue;
          mark(x, y, width, height, 1);
          placements.push({ id: item.id, x, y, width, height, rotated });
          if (search(index + 1)) return true;
          placements.pop();
          mark(x, y, width, height, 0);
          if (limitReached) return false;
        }
      }
    }
    return false;
  };

  if (search(0)) return { status: 'placed', placements, visited };
  return { status: limitReached ? 'limit' : 'impossible', visited };
}
