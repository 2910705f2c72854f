// The squad room's messages as the hub reads them: every member checked, since they come from
// other players through the service. Pure functions, shared by the hub's store and its tests.

export const PING_TYPES = ['enemy', 'move', 'loot', 'need', 'position'] as const;
export type PingType = (typeof PING_TYPES)[number];
/** The types a player picks on a map; a position ping comes from a screenshot only. */
export const MANUAL_PING_TYPES = ['enemy', 'move', 'loot', 'need'] as const satisfies readonly PingType[];
export type ManualPingType = (typeof MANUAL_PING_TYPES)[number];

export const MAX_PINGS = 80;
export const PING_LIFETIME_SECONDS = 300;
export const MAX_ACTIVITY = 30;

export interface SquadMember {
  id: string;
  name: string;
  host: boolean;
}

export interface RoutePoint {
  x: number;
  y: number;
}

export interface SquadPing {
  map: string;
  x: number;
  y: number;
  ping_type: PingType;
  label: string;
  source: 'manual' | 'screenshot';
  member_id?: string;
  member_name?: string;
  sent_at?: number;
}

export interface SquadRoute {
  map: string;
  points: RoutePoint[];
  source: string;
  member_id?: string;
}

export type NeedSource = 'quest' | 'hideout' | 'bookmark';

export interface SquadNeed {
  id: string;
  item_id?: string;
  name: string;
  icon_url?: string;
  quantity: number;
  source: NeedSource;
  context: string;
}

export type ActivityEntry = {
  id: string;
  memberName: string;
  /** The ping's label or map, or the item's name. */
  detail: string;
} & ({ kind: 'ping'; what: PingType } | { kind: 'item'; /** "needed" or "found" */ what: string });

export type RoomMessage =
  | { type: 'welcome'; self_id: string; expires_at: number | null }
  | { type: 'presence'; members: SquadMember[]; routes?: SquadRoute[] }
  | { type: 'ping'; ping: SquadPing }
  | { type: 'route'; route: SquadRoute }
  | { type: 'progress'; member_id: string; quests: Record<string, string> }
  | { type: 'needs'; member_id: string; items: SquadNeed[] }
  | { type: 'item'; member_name: string; item_name: string; item_state: string }
  | { type: 'error'; code: string };

type Loose = Record<string, unknown>;

function isRecord(value: unknown): value is Loose {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function finite(value: unknown): number | undefined {
  return typeof value === 'number' && Number.isFinite(value) ? value : undefined;
}

export function isPingType(value: unknown): value is PingType {
  return typeof value === 'string' && (PING_TYPES as readonly string[]).includes(value);
}

export function readPing(value: unknown): SquadPing | null {
  if (!isRecord(value)) return null;
  const map = text(value.map);
  const x = finite(value.x);
  const y = finite(value.y);
  if (map === undefined || x === undefined || y === undefined || !isPingType(value.ping_type)) return null;
  const ping: SquadPing = {
    map, x, y, ping_type: value.ping_type,
    label: text(value.label) ?? '',
    source: value.source === 'screenshot' ? 'screenshot' : 'manual',
  };
  const memberId = text(value.member_id);
  const memberName = text(value.member_name);
  const sentAt = finite(value.sent_at);
  if (memberId !== undefined) ping.member_id = memberId;
  if (memberName !== undefined) ping.member_name = memberName;
  if (sentAt !== undefined) ping.sent_at = sentAt;
  return ping;
}

function readPoints(value: unknown): RoutePoint[] | null {
  if (!Array.isArray(value)) return null;
  const points: RoutePoint[] = [];
  for (const point of value) {
    if (!isRecord(point)) return null;
    const x = finite(point.x);
    const y = finite(point.y);
    if (x === undefined || y === undefined) return null;
    points.push({ x, y });
  }
  return points;
}

export function readRoute(value: unknown): SquadRoute | null {
  if (!isRecord(value)) return null;
  const map = text(value.map);
  const points = readPoints(value.points);
  if (map === undefined || !points) return null;
  const route: SquadRoute = { map, points, source: text(value.source) ?? 'manual' };
  const memberId = text(value.member_id);
  if (memberId !== undefined) route.member_id = memberId;
  return route;
}

function readMember(value: unknown): SquadMember | null {
  if (!isRecord(value)) return null;
  const id = text(value.id);
  const name = text(value.name);
  return id !== undefined && name !== undefined ? { id, name, host: value.host === true } : null;
}

function readNeed(value: unknown): SquadNeed | null {
  if (!isRecord(value)) return null;
  const name = text(value.name);
  const quantity = finite(value.quantity);
  const source = value.source;
  if (!name || quantity === undefined || (source !== 'quest' && source !== 'hideout' && source !== 'bookmark')) return null;
  const need: SquadNeed = { id: text(value.id) ?? name, name, quantity, source, context: text(value.context) ?? '' };
  const itemId = text(value.item_id);
  const icon = text(value.icon_url);
  if (itemId) need.item_id = itemId;
  if (icon) need.icon_url = icon;
  return need;
}

function listOf<T>(value: unknown, read: (item: unknown) => T | null): T[] | null {
  if (!Array.isArray(value)) return null;
  return value.map(read).filter((item): item is T => item !== null);
}

/** One received message, or null for anything the hub does not understand. */
export function parseRoomMessage(raw: string): RoomMessage | null {
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (!isRecord(value)) return null;
  switch (value.type) {
    case 'welcome': {
      const selfId = text(value.self_id);
      return selfId === undefined ? null : { type: 'welcome', self_id: selfId, expires_at: finite(value.expires_at) ?? null };
    }
    case 'presence': {
      const members = listOf(value.members, readMember);
      if (!members) return null;
      // The room's routes come as a list; a single route is taken as a list of one.
      const route = value.route;
      if (route === undefined || route === null) return { type: 'presence', members };
      const routes = Array.isArray(route) ? listOf(route, readRoute) : [readRoute(route)].filter((r): r is SquadRoute => r !== null);
      return { type: 'presence', members, routes: routes ?? [] };
    }
    case 'ping': {
      const ping = readPing(value);
      return ping ? { type: 'ping', ping } : null;
    }
    case 'route': {
      const route = readRoute(value);
      return route ? { type: 'route', route } : null;
    }
    case 'progress': {
      const memberId = text(value.member_id);
      if (memberId === undefined || !isRecord(value.quests)) return null;
      const quests: Record<string, string> = {};
      for (const [id, status] of Object.entries(value.quests)) if (typeof status === 'string') quests[id] = status;
      return { type: 'progress', member_id: memberId, quests };
    }
    case 'needs': {
      const memberId = text(value.member_id);
      const items = listOf(value.items, readNeed);
      return memberId === undefined || !items ? null : { type: 'needs', member_id: memberId, items };
    }
    case 'item': {
      const itemName = text(value.item_name);
      const state = text(value.item_state);
      if (itemName === undefined || state === undefined) return null;
      return { type: 'item', member_name: text(value.member_name) ?? '', item_name: itemName, item_state: state };
    }
    case 'error': {
      const code = text(value.code);
      return code === undefined ? null : { type: 'error', code };
    }
    default:
      return null;
  }
}

/** The stored pings after `ping` arrived at `nowSeconds`: none 300 s old or older, the last 80. */
export function addPing(pings: readonly SquadPing[], ping: SquadPing, nowSeconds: number): SquadPing[] {
  const fresh = pings.filter((stored) => nowSeconds - (stored.sent_at ?? nowSeconds) < PING_LIFETIME_SECONDS);
  return [...fresh, ping].slice(-MAX_PINGS);
}

/** The routes with `route` in place of its map's earlier one. */
export function replaceRoute(routes: readonly SquadRoute[], route: SquadRoute): SquadRoute[] {
  return [...routes.filter((stored) => stored.map !== route.map), route];
}

/** Pings of `map` sent within the last 300 seconds, names compared trimmed and ignoring case. */
export function pingsOfMap(pings: readonly SquadPing[], map: string, nowSeconds: number): SquadPing[] {
  const wanted = map.trim().toLowerCase();
  return pings.filter(
    (ping) => ping.map.trim().toLowerCase() === wanted && nowSeconds - (ping.sent_at ?? nowSeconds) < PING_LIFETIME_SECONDS,
  );
}

export function routeOfMap(routes: readonly SquadRoute[], map: string): SquadRoute | undefined {
  const wanted = map.trim().toLowerCase();
  return routes.find((route) => route.map.trim().toLowerCase() === wanted);
}

/** The room socket's path below the service's base address. */
export function roomSocketPath(lobbyId: string, token: string, name: string): string {
  return `/v1/squads/${encodeURIComponent(lobbyId)}/ws?token=${encodeURIComponent(token)}&name=${encodeURIComponent(name)}`;
}
