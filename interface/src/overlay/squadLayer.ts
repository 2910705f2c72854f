// What the map window shows of the squad: the hub's state (from the main window through the core,
// or a broadcast channel in a plain browser) and the pings the player sends back. The squad hub
// fills it; the map window only reads it and asks to send.

import { create } from 'zustand';
import { getIpc, listenNow } from '../shell/ipc';
import { finiteOrNull, isRecord, textOrNull } from '../shell/looseValues';
import type { ManualPingType } from '../squad/squadProtocol';

export const SQUAD_STATE_KEY = 'nox-squad-overlay-state-v1';
export const SQUAD_STATE_EVENT = 'nox://squad-overlay-state';
export const SQUAD_COMMAND_EVENT = 'nox://squad-overlay-command';
export const SQUAD_CHANNEL = 'nox-squad-overlay-v1';
export const PING_LIFETIME_S = 300;

export interface SquadPing {
  map: string;
  /** Percent of the map picture. */
  x: number;
  y: number;
  ping_type: string;
  label: string;
  member_name: string;
  /** Unix seconds. */
  sent_at: number;
}

export interface SquadRoute {
  map: string;
  points: { x: number; y: number }[];
}

export interface SquadView {
  connected: boolean;
  lobbyId: string;
  members: unknown[];
  pings: SquadPing[];
  routes: SquadRoute[];
}

export const EMPTY_SQUAD: SquadView = { connected: false, lobbyId: '', members: [], pings: [], routes: [] };

function pingOf(value: unknown): SquadPing | null {
  if (!isRecord(value)) return null;
  const x = finiteOrNull(value.x);
  const y = finiteOrNull(value.y);
  const map = textOrNull(value.map);
  if (x === null || y === null || map === null) return null;
  return {
    map,
    x,
    y,
    ping_type: textOrNull(value.ping_type) ?? '',
    label: textOrNull(value.label) ?? '',
    member_name: textOrNull(value.member_name) ?? '',
    sent_at: finiteOrNull(value.sent_at) ?? 0,
  };
}

function routeOf(value: unknown): SquadRoute | null {
  if (!isRecord(value) || !Array.isArray(value.points)) return null;
  const map = textOrNull(value.map);
  if (map === null) return null;
  const points = value.points.filter(isRecord).flatMap((point) => {
    const x = finiteOrNull(point.x);
    const y = finiteOrNull(point.y);
    return x === null || y === null ? [] : [{ x, y }];
  });
  return { map, points };
}

/** The hub's state, accepted only when its pings and routes are lists. */
export function squadViewOf(payload: unknown): SquadView | null {
  if (!isRecord(payload) || !Array.isArray(payload.pings) || !Array.isArray(payload.routes)) return null;
  return {
    connected: payload.connected === true,
    lobbyId: textOrNull(payload.lobbyId) ?? '',
    members: Array.isArray(payload.members) ? payload.members : [],
    pings: payload.pings.map(pingOf).filter((ping): ping is SquadPing => ping !== null),
    routes: payload.routes.map(routeOf).filter((route): route is SquadRoute => route !== null),
  };
}

const sameMap = (a: string, b: string) => a.trim().toLowerCase() === b.trim().toLowerCase();

/** Pings of the map sent in the last 300 seconds. */
export function livePings(view: SquadView, map: string, nowSeconds: number): SquadPing[] {
  return view.pings.filter((ping) => sameMap(ping.map, map) && nowSeconds - ping.sent_at <= PING_LIFETIME_S);
}

export const routesOf = (view: SquadView, map: string) => view.routes.filter((route) => sameMap(route.map, map));

function restored(): SquadView {
  try {
    return squadViewOf(JSON.parse(localStorage.getItem(SQUAD_STATE_KEY) ?? 'null')) ?? EMPTY_SQUAD;
  } catch {
    return EMPTY_SQUAD;
  }
}

export interface SquadLayerState {
  view: SquadView;
  receive(payload: unknown): void;
}

export const useSquadLayer = create<SquadLayerState>()((set) => ({
  view: typeof localStorage === 'undefined' ? EMPTY_SQUAD : restored(),
  receive: (payload) => {
    const view = squadViewOf(payload);
    if (view) set({ view });
  },
}));

let channel: BroadcastChannel | null = null;

/** Follows the hub's state; returns the remover. */
export function connectSquadLayer(): () => void {
  const ipc = getIpc();
  const { receive } = useSquadLayer.getState();
  if (ipc) return listenNow(ipc, SQUAD_STATE_EVENT, (e) => receive(e.payload));
  if (typeof BroadcastChannel === 'undefined') return () => undefined;
  channel = new BroadcastChannel(SQUAD_CHANNEL);
  channel.onmessage = ({ data }: MessageEvent<unknown>) => {
    if (isRecord(data) && data.type === 'state') receive(data.state);
  };
  channel.postMessage({ type: 'request-state' });
  return () => {
    channel?.close();
    channel = null;
  };
}

export interface PingRequest {
  map: string;
  x: number;
  y: number;
  ping_type: ManualPingType;
  label: string;
}

/** Asks the squad hub to send a ping. */
export function sendPing(ping: PingRequest): void {
  const command = { type: 'send-ping', ping };
  const ipc = getIpc();
  if (ipc) ipc.emit(SQUAD_COMMAND_EVENT, command).catch(() => undefined);
  else channel?.postMessage(command);
}
