// The overlay page's state: its mode and the last session figures from the core. Framework-free
// apart from the store.
import { create } from 'zustand';
import type { Locale } from '../preferences/preferences';
import type { OverlaySnapshot } from '../shell/bridge';
import { localeTag } from '../shell/i18n/localeTag';
import { formatNumber, formatRoubles } from '../shell/i18n/numbers';
import { isRecord } from '../shell/looseValues';
import { overlayTextFor } from './overlayText';

export const OVERLAY_MODES = ['dashboard', 'inventory', 'map'] as const;
export type OverlayMode = (typeof OVERLAY_MODES)[number];

/** The mode the page starts in: "#map" and "#inventory" name theirs, anything else is the dashboard. */
export function modeFromHash(hash: string): OverlayMode {
  if (hash === '#map') return 'map';
  if (hash === '#inventory') return 'inventory';
  return 'dashboard';
}

/** A mode named by the core's "nox://overlay-mode"; unknown names are ignored. */
export function modeFromEvent(payload: unknown): OverlayMode | undefined {
  return OVERLAY_MODES.find((mode) => mode === payload);
}

const finite = (value: unknown): value is number => typeof value === 'number' && Number.isFinite(value);

/** The snapshot of "nox://overlay-state", or undefined when the payload is not one. */
export function snapshotFromEvent(payload: unknown): OverlaySnapshot | undefined {
  if (!isRecord(payload)) return undefined;
  const { elapsedSec, pmcKd, lootValue, raidCount, survivalRate, active } = payload;
  if (!finite(elapsedSec) || !finite(pmcKd) || !finite(lootValue) || !finite(raidCount) || !finite(survivalRate)) return undefined;
  if (typeof active !== 'boolean') return undefined;
  return { elapsedSec, pmcKd, lootValue, raidCount, survivalRate, active };
}

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** Hours, minutes and seconds, each at least two digits, joined by ":". */
export function formatElapsed(seconds: number): string {
  const total = Math.max(0, Math.floor(seconds));
  return [Math.floor(total / 3600), Math.floor((total % 3600) / 60), total % 60].map(twoDigits).join(':');
}


export interface DashboardFigures {
  session: string;
  raids: string;
  survival: string;
  kd: string;
  loot: string;
  state: string;
  active: boolean;
}

export function dashboardFigures(snapshot: OverlaySnapshot, locale: Locale = 'ru'): DashboardFigures {
  const tag = localeTag(locale);
  const t = overlayTextFor(locale);
  return {
    session: formatElapsed(snapshot.elapsedSec),
    raids: formatNumber(snapshot.raidCount, tag),
    survival: `${formatNumber(Math.round(snapshot.survivalRate), tag)}%`,
    kd: snapshot.pmcKd.toFixed(2),
    loot: `₽ ${formatRoubles(snapshot.lootValue, tag)}`,
    state: t(snapshot.active ? 'sessionActive' : 'sessionEnded'),
    active: snapshot.active,
  };
}

export interface OverlayState {
  mode: OverlayMode;
  snapshot: OverlaySnapshot | null;
  /** Whether a compositing manager blends translucent pixels; the core says so on every show. */
  composited: boolean;
  setMode(mode: OverlayMode): void;
  setSnapshot(snapshot: OverlaySnapshot): void;
  setComposited(composited: boolean): void;
  /** A scan's frames arrived: the loot view shows its analysis. */
  showLoot(): void;
}

export const useOverlay = create<OverlayState>()((set) => ({
  mode: 'dashboard',
  snapshot: null,
  composited: true,
  setMode: (mode) => set({ mode }),
  setSnapshot: (snapshot) => set({ snapshot }),
  setComposited: (composited) => set({ composited }),
  showLoot: () => set({ mode: 'inventory' }),
}));
