// The two halves of a loot screen: the container being searched on the left ("loot") and the
// player's own inventory on the right ("inventory"). They overlap in the middle, so an item
// there is found in both and must count once.

import type { Box } from '../accounting/fingerprint';
import type { PixelPicture } from '../recognition/preprocess';

export type ZoneName = 'loot' | 'inventory';

/** A zone's pixels in the picture: columns [left, right), rows [top, bottom). */
export interface Zone extends Box {
  name: ZoneName;
}

/** A rectangle in pixels of the whole picture. */
export type PixelBox = Box;

const ZONE_TOP = 0.035;
const ZONE_HEIGHT = 0.94;
const ZONE_WIDTH = 0.53;
const INVENTORY_LEFT = 0.47;

function zone(name: ZoneName, left: number, top: number, width: number, height: number, picture: { width: number; height: number }): Zone {
  return {
    name,
    left: Math.max(0, Math.floor(left)),
    top: Math.max(0, Math.floor(top)),
    right: Math.min(picture.width, Math.ceil(left + width)),
    bottom: Math.min(picture.height, Math.ceil(top + height)),
  };
}

/** The loot and inventory zones of a picture of this size. */
export function lootZones(picture: { width: number; height: number }): [Zone, Zone] {
  const top = Math.round(ZONE_TOP * picture.height);
  const height = Math.round(ZONE_HEIGHT * picture.height);
  const width = ZONE_WIDTH * picture.width;
  return [zone('loot', 0, top, width, height, picture), zone('inventory', INVENTORY_LEFT * picture.width, top, width, height, picture)];
}

/** The whole picture as one zone: where neither half shows a grid. */
export function wholeZone(picture: { width: number; height: number }, name: ZoneName): Zone {
  return { name, left: 0, top: 0, right: picture.width, bottom: picture.height };
}

export function cutZone(picture: PixelPicture, { left, top, right, bottom }: Zone): PixelPicture {
  const width = right - left;
  const height = bottom - top;
  const data = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y += 1) {
    const from = ((top + y) * picture.width + left) * 4;
    data.set(picture.data.subarray(from, from + width * 4), y * width * 4);
  }
  return { width, height, data };
}

const area = (box: PixelBox) => Math.max(0, box.right - box.left) * Math.max(0, box.bottom - box.top);

/** Share of the smaller box that the two have in common, 0..1. */
export function overlapShare(a: PixelBox, b: PixelBox): number {
  const common = area({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
  const smaller = Math.min(area(a), area(b));
  return smaller > 0 ? common / smaller : 0;
}

/**
 * How far the box's middle lies from the edge its zone shares with the other zone: a box cut by
 * that edge, or close to it, lies less inside its zone than its twin found in the other one.
 */
export function depthInZone(box: PixelBox, zone: Zone): number {
  const middle = (box.left + box.right) / 2;
  return zone.name === 'loot' ? zone.right - middle : middle - zone.left;
}

/** Boxes found in both zones are one thing when most of the smaller one lies in the other. */
export const SAME_THING_SHARE = 0.5;
