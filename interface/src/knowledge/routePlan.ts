// Hand-made routes: numbered waypoints per map. Pure operations and the persisted store.

import { createPersistedStore } from '../storage/persistedStore';

export interface Waypoint {
  id: string;
  map: string;
  xPercent: number;
  yPercent: number;
  label: string;
  questId?: string;
  objectiveId?: string;
  order: number;
}

export type NewWaypoint = Omit<Waypoint, 'id' | 'order'>;

export const ROUTES_KEY = 'nox-routes-v1';
export const MAX_WAYPOINTS_PER_MAP = 20;
export const MAX_WAYPOINTS = 200;

const clampPercent = (value: number) => (Number.isFinite(value) ? Math.min(100, Math.max(0, value)) : 0);

/** Appends the waypoint, or returns null when the map (or the whole plan) is full or the input is malformed. */
export function addWaypoint(waypoints: readonly Waypoint[], waypoint: NewWaypoint, id: string): Waypoint[] | null {
  const onMap = waypoints.filter((existing) => existing.map === waypoint.map).length;
  if (onMap >= MAX_WAYPOINTS_PER_MAP || waypoints.length >= MAX_WAYPOINTS) return null;
  const map = waypoint.map.slice(0, 100);
  const label = waypoint.label.slice(0, 200);
  if (!map || !label) return null;
  const added: Waypoint = {
    ...waypoint,
    id,
    map,
    label,
    xPercent: clampPercent(waypoint.xPercent),
    yPercent: clampPercent(waypoint.yPercent),
    order: onMap,
  };
  if (added.questId !== undefined) added.questId = added.questId.slice(0, 160);
  if (added.objectiveId !== undefined) added.objectiveId = added.objectiveId.slice(0, 160);
  return [...waypoints, added];
}

/** Removes the waypoint and renumbers every map's route by list order. */
export function removeWaypoint(waypoints: readonly Waypoint[], id: string): Waypoint[] {
  const counts = new Map<string, number>();
  return waypoints
    .filter((waypoint) => waypoint.id !== id)
    .map((waypoint) => {
      const order = counts.get(waypoint.map) ?? 0;
      counts.set(waypoint.map, order + 1);
      return waypoint.order === order ? waypoint : { ...waypoint, order };
    });
}

export function waypointsOf(waypoints: readonly Waypoint[], map: string): Waypoint[] {
  return waypoints.filter((waypoint) => waypoint.map === map).sort((a, b) => a.order - b.order);
}

export interface RoutePlanState {
  waypoints: Waypoint[];
  /** Returns false when the waypoint was refused. */
  add(waypoint: NewWaypoint): boolean;
  remove(id: string): void;
  clearMap(map: string): void;
}

export const useRoutePlan = createPersistedStore<RoutePlanState, Pick<RoutePlanState, 'waypoints'>>(
  { name: ROUTES_KEY, version: 1, partialize: (state) => ({ waypoints: state.waypoints }) },
  (set, get) => ({
    waypoints: [],
    add: (waypoint) => {
      const next = addWaypoint(get().waypoints, waypoint, crypto.randomUUID());
      if (next) set({ waypoints: next });
      return next !== null;
    },
    remove: (id) => set({ waypoints: removeWaypoint(get().waypoints, id) }),
    clearMap: (map) => set({ waypoints: get().waypoints.filter((waypoint) => waypoint.map !== map) }),
  }),
);
