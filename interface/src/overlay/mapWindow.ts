// The map window's geometry and view: stored position, size, opacity and pin, fitted to the page;
// the map choice; zoom, opacity steps and where a click lands on the map picture.

export const MAP_WINDOW_KEY = 'nox-overlay-map-window-v1';
export const MAP_KEY = 'nox-overlay-map';
export const DEFAULT_MAP = 'Customs';
export const OVERLAY_MAPS = ['Customs', 'Woods', 'Shoreline', 'Reserve', 'Interchange', 'Factory', 'The Lab', 'Lighthouse', 'Streets of Tarkov', 'Ground Zero'] as const;

export interface MapWindowState {
  x: number;
  y: number;
  width: number;
  height: number;
  /** 0.25..1. */
  opacity: number;
  pinned: boolean;
}

export interface PageSize {
  width: number;
  height: number;
}

export const MIN_OPACITY = 0.25;
const OPACITY_STEP = 0.05;
export const MIN_SCALE = 0.35;
export const MAX_SCALE = 5;

export function defaultMapWindow(page: PageSize): MapWindowState {
  return {
    x: Math.round(0.08 * page.width),
    y: 82,
    width: Math.min(0.72 * page.width, 1240),
    height: Math.min(0.76 * page.height, 820),
    opacity: 0.85,
    pinned: false,
  };
}

const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));

/** Inside the page: at least 420 × 300, 14 pixels from the sides and below the 72-pixel toolbar. */
export function fitMapWindow(state: MapWindowState, page: PageSize): MapWindowState {
  const width = Math.max(420, Math.min(state.width, page.width - 28));
  const height = Math.max(300, Math.min(state.height, page.height - 86));
  return {
    ...state,
    width,
    height,
    x: Math.max(14, Math.min(state.x, page.width - Math.min(width, page.width - 28) - 14)),
    y: Math.max(72, Math.min(state.y, page.height - height - 14)),
    opacity: clamp(state.opacity, MIN_OPACITY, 1),
  };
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The stored window fitted to the page; a member that is missing or not finite takes its default. */
export function readMapWindow(page: PageSize, storage: Storage = localStorage): MapWindowState {
  const defaults = defaultMapWindow(page);
  let stored: Partial<Record<keyof MapWindowState, unknown>> = {};
  try {
    const parsed: unknown = JSON.parse(storage.getItem(MAP_WINDOW_KEY) ?? '{}');
    if (parsed && typeof parsed === 'object') stored = parsed;
  } catch {
    // An unreadable entry is the defaults.
  }
  const number = (key: 'x' | 'y' | 'width' | 'height' | 'opacity') => {
    const value = stored[key];
    return finite(value) ? value : defaults[key];
  };
  return fitMapWindow(
    { x: number('x'), y: number('y'), width: number('width'), height: number('height'), opacity: number('opacity'), pinned: stored.pinned === true },
    page,
  );
}

export function writeMapWindow(state: MapWindowState, storage: Storage = localStorage): void {
  try {
    storage.setItem(MAP_WINDOW_KEY, JSON.stringify(state));
  } catch {
    // The window then opens where it did before.
  }
}

export function readMapChoice(storage: Storage = localStorage): string {
  const stored = storage.getItem(MAP_KEY);
  return OVERLAY_MAPS.find((map) => map === stored) ?? DEFAULT_MAP;
}

/** One wheel notch: 1.12 closer or 0.88 farther, within 0.35..5. */
export const zoomed = (scale: number, deltaY: number) => clamp(scale * (deltaY < 0 ? 1.12 : 0.88), MIN_SCALE, MAX_SCALE);

/** One wheel notch of opacity: 0.05 up (wheel up) or down, within 0.25..1. */
export const steppedOpacity = (opacity: number, deltaY: number) =>
  Math.round(clamp(opacity + (deltaY < 0 ? OPACITY_STEP : -OPACITY_STEP), MIN_OPACITY, 1) * 100) / 100;

/** A click on the map picture in percent of it, clamped to 0..100. */
export function pointOnMap(click: { x: number; y: number }, picture: { left: number; top: number; width: number; height: number }): { x: number; y: number } {
  const percent = (value: number, start: number, size: number) => (size > 0 ? clamp(((value - start) / size) * 100, 0, 100) : 0);
  return { x: percent(click.x, picture.left, picture.width), y: percent(click.y, picture.top, picture.height) };
}
