// Generated loot screens for tests and benchmarks of the overlay: a searched container on the
// left half and the player's inventory on the right, each a generated stash frame, with the truth
// of every item's cells in pixels of the whole screen.

import type { PixelPicture } from '../recognition/preprocess';
import { generateStashFrame, type FrameIcon, type PlacedItem, type StashFrame } from '../recognition/stashFrameGenerator';
import type { PixelBox, ZoneName } from './lootZones';

export interface ScreenItem extends PlacedItem {
  zone: ZoneName;
  pixels: PixelBox;
}

export interface LootScreen {
  picture: PixelPicture;
  items: ScreenItem[];
  /** Cells no item covers and no tooltip hides, in pixels. */
  emptyCells: { zone: ZoneName; pixels: PixelBox }[];
}

export interface LootScreenOptions {
  screenWidth: number;
  screenHeight: number;
  seed: number;
  /** Leave the container half without a grid, as when only the inventory is open. */
  withoutLoot?: boolean;
}

function boxOf(frame: StashFrame, offset: number, column: number, row: number, width: number, height: number): PixelBox {
  return {
    left: offset + (frame.vertical[column] as number),
    top: frame.horizontal[row] as number,
    right: offset + (frame.vertical[column + width] as number),
    bottom: frame.horizontal[row + height] as number,
  };
}

export function generateLootScreen(icons: readonly FrameIcon[], options: LootScreenOptions): LootScreen {
  const { screenWidth, screenHeight, seed } = options;
  const half = Math.floor(screenWidth / 2);
  const data = new Uint8ClampedArray(screenWidth * screenHeight * 4);
  const items: ScreenItem[] = [];
  const emptyCells: LootScreen['emptyCells'] = [];
  const halves: [ZoneName, number, number][] = [
    ['loot', 0, seed],
    ['inventory', half, seed + 1000],
  ];
  for (const [zone, offset, frameSeed] of halves) {
    const frame = generateStashFrame(icons, { screenWidth: screenWidth - half, screenHeight, seed: frameSeed, columns: 6, fill: 0.5 });
    const blank = zone === 'loot' && options.withoutLoot;
    for (let y = 0; y < screenHeight; y += 1) {
      const from = y * frame.picture.width * 4;
      const row = frame.picture.data.subarray(from, from + frame.picture.width * 4);
      if (blank) {
        // The frame's ground colour, without its panel and grid.
        for (let x = 0; x < frame.picture.width; x += 1) data.set(frame.picture.data.subarray(0, 4), (y * screenWidth + offset + x) * 4);
      } else {
        data.set(row, (y * screenWidth + offset) * 4);
      }
    }
    if (blank) continue;
    for (const item of frame.items) items.push({ ...item, zone, pixels: boxOf(frame, offset, item.column, item.row, item.width, item.height) });
    for (const [column, row] of frame.emptyCells) emptyCells.push({ zone, pixels: boxOf(frame, offset, column, row, 1, 1) });
  }
  return { picture: { width: screenWidth, height: screenHeight, data }, items, emptyCells };
}
