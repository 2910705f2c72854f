// How well a recognition result names what a generated stash frame shows.

import type { RecognitionResult } from './recognizer';
import { regionAt } from './segmentation';
import type { StashFrame } from './stashFrameGenerator';

export interface FrameAccuracy {
  /** Items the tooltip leaves fully visible. */
  items: number;
  /** Of those, items whose region has their exact rectangle and their id as the best candidate. */
  named: number;
  /** Visible empty cells inside a region whose best candidate passed as matched. */
  emptyNamed: number;
  /** Visible items whose region or best candidate was wrong, for reports. */
  misses: { itemId: string; got: string | null; column: number; row: number; width: number; height: number }[];
}

const LINE_SLACK = 3;

export function frameAccuracy(frame: StashFrame, result: RecognitionResult | null): FrameAccuracy {
  const visible = frame.items.filter((item) => !item.covered);
  const accuracy: FrameAccuracy = { items: visible.length, named: 0, emptyNamed: 0, misses: [] };
  const near = (a: number | undefined, b: number | undefined) => a !== undefined && b !== undefined && Math.abs(a - b) <= LINE_SLACK;
  const centre = (lines: readonly number[], first: number, count: number) => ((lines[first] as number) + (lines[first + count] as number)) / 2;
  for (const item of visible) {
    const x = centre(frame.vertical, item.column, item.width);
    const y = centre(frame.horizontal, item.row, item.height);
    const region = result ? regionAt(result.grid, result.regions, x, y) : null;
    const exact =
      result &&
      region &&
      near(result.grid.vertical[region.column], frame.vertical[item.column]) &&
      near(result.grid.vertical[region.column + region.width], frame.vertical[item.column + item.width]) &&
      near(result.grid.horizontal[region.row], frame.horizontal[item.row]) &&
      near(result.grid.horizontal[region.row + region.height], frame.horizontal[item.row + item.height]);
    const best = region?.candidates[0]?.itemId ?? null;
    if (exact && best === item.itemId) accuracy.named += 1;
    else accuracy.misses.push({ itemId: item.itemId, got: exact ? best : null, column: item.column, row: item.row, width: item.width, height: item.height });
  }
  if (result) {
    for (const [column, row] of frame.emptyCells) {
      const region = regionAt(result.grid, result.regions, centre(frame.vertical, column, 1), centre(frame.horizontal, row, 1));
      if (region?.status === 'matched') accuracy.emptyNamed += 1;
    }
  }
  return accuracy;
}
