// Which box the pointer is on and whether its tooltip is pinned. The overlay lets clicks through
// to the game, so a tooltip that follows the pointer can never be clicked: resting on a box pins
// its tooltip, the overlay takes input while the pointer is over the pinned tooltip, and leaving
// both the tooltip and its box unpins it and gives input back to the game.

import { contains, type Point, type Rect } from './tooltipPlacement';

export const PIN_AFTER_MS = 400;
// Pointer jitter of a resting hand.
const REST_RADIUS = 4;

export interface HoverState {
  hovered: string | null;
  pinned: boolean;
  /** Whether the overlay should take the pointer's input. */
  interactive: boolean;
  restSince: number;
  restPoint: Point;
}

export const initialHover: HoverState = { hovered: null, pinned: false, interactive: false, restSince: 0, restPoint: { x: 0, y: 0 } };

export interface HoverInput {
  point: Point;
  now: number;
  /** The box under the point, if any. */
  boxAt(point: Point): string | null;
  /** Where the pinned tooltip lies, once it is drawn. */
  tooltip: Rect | null;
}

export function followPointer(state: HoverState, { point, now, boxAt, tooltip }: HoverInput): HoverState {
  if (state.pinned) {
    if (tooltip && contains(tooltip, point)) return { ...state, interactive: true };
    if (boxAt(point) === state.hovered) return { ...state, interactive: false };
  }
  const hovered = boxAt(point);
  const moved = Math.hypot(point.x - state.restPoint.x, point.y - state.restPoint.y) > REST_RADIUS;
  if (hovered !== state.hovered || moved || state.pinned) return { hovered, pinned: false, interactive: false, restSince: now, restPoint: point };
  return { ...state, pinned: hovered !== null && now - state.restSince >= PIN_AFTER_MS };
}
