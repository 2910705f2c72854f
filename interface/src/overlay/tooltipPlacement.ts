// Where the floating panels go relative to the pointer, always kept inside the page.

export interface Point {
  x: number;
  y: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Rect extends Point, Size {}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, Math.max(low, high)));

const TOOLTIP_GAP = 16;
const TOOLTIP_MARGIN = 8;

/**
 * Right of the point when it fits, else left; above when there is room, else below; then kept
 * 8 pixels inside the page.
 */
export function placeTooltip(point: Point, size: Size, page: Size): Point {
  const right = point.x + TOOLTIP_GAP;
  const x = right + size.width <= page.width - TOOLTIP_MARGIN ? right : point.x - TOOLTIP_GAP - size.width;
  const above = point.y - size.height - TOOLTIP_GAP;
  const y = above >= TOOLTIP_MARGIN ? above : point.y + TOOLTIP_GAP;
  return {
    x: clamp(x, TOOLTIP_MARGIN, page.width - size.width - TOOLTIP_MARGIN),
    y: clamp(y, TOOLTIP_MARGIN, page.height - size.height - TOOLTIP_MARGIN),
  };
}

export const PROGRESS_FALLBACK_SIZE: Size = { width: 300, height: 110 };
const PROGRESS_LIFT = 22;
const PROGRESS_MARGIN = 10;

/** The progress box centred over the point, its bottom 22 pixels above it, 10 pixels inside the page. */
export function placeProgressBox(point: Point, size: Size, page: Size): Point {
  const { width, height } = size.width > 0 && size.height > 0 ? size : PROGRESS_FALLBACK_SIZE;
  return {
    x: clamp(point.x - width / 2, PROGRESS_MARGIN, page.width - width - PROGRESS_MARGIN),
    y: clamp(point.y - PROGRESS_LIFT - height, PROGRESS_MARGIN, page.height - height - PROGRESS_MARGIN),
  };
}

export const contains = (rect: Rect, point: Point) =>
  point.x >= rect.x && point.x < rect.x + rect.width && point.y >= rect.y && point.y < rect.y + rect.height;
