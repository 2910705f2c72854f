// The squad hub's room: one socket at a time, the room's state in memory only (never persisted),
// and reconnection with backoff while the room lives. The socket and its timers stay inside the
// store's closure; components and other stores reach the room through the actions.
import { create, type StoreApi, type UseBoundStore } from 'zustand';
import { api, ApiError, type ApiClient } from '../shell/apiClient';
import {
  addPing, MAX_ACTIVITY, parseRoomMessage, replaceRoute, roomSocketPath,
  type ActivityEntry, type RoomMessage, type SquadMember, type SquadNeed, type SquadPing, type SquadRoute,
} from './squadProtocol';

export const CONNECTION_LOST = 'Соединение с комнатой потеряно';
export const MAX_SHARED_NEEDS = 120;
/** Waits between reconnection attempts, the last one repeated. */
export const RECONNECT_DELAYS_MS = [1000, 2000, 4000, 8000, 15000, 30000];

export interface SquadRoomState {
  connected: boolean;
  lobbyId: string | null;
  joinToken: string | null;
  name: string | null;
  selfId: string | null;
  members: SquadMember[];
  pings: SquadPing[];
  routes: SquadRoute[];
  activity: ActivityEntry[];
  progressByMember: Record<string, Record<string, string>>;
  needsByMember: Record<string, SquadNeed[]>;
  error: string | null;
  /** Unix seconds at which the service ends the room; known from the welcome. */
  expiresAt: number | null;
  reconnecting: boolean;
}

export interface SquadRoomActions {
  createRoom(name: string): Promise<void>;
  join(lobbyId: string, token: string, name: string): void;
  disconnect(): void;
  sendPing(ping: SquadPing): void;
  sendRoute(route: { map: string; points: { x: number; y: number }[] }): void;
  sendProgress(quests: Record<string, string>): void;
  sendItem(itemName: string, state: 'needed' | 'found'): void;
  sendNeeds(items: readonly SquadNeed[]): void;
  /** Applies one received message (the socket's handler). */
  receive(raw: string): void;
}

export type SquadRoom = SquadRoomState & SquadRoomActions;

export interface SquadRoomOptions {
  client?: Pick<ApiClient, 'request' | 'websocket'>;
  openSocket?: (url: string) => WebSocket;
  nowSeconds?: () => number;
  reconnectDelays?: readonly number[];
}

const EMPTY_ROOM = {
  connected: false,
  selfId: null,
  members: [],
  pings: [],
  routes: [],
  activity: [],
  progressByMember: {},
  needsByMember: {},
  expiresAt: null,
  reconnecting: false,
} satisfies Partial<SquadRoomState>;

interface CreatedRoom {
  lobby_id: string;
  join_token: string;
}

let activityCounter = 0;

function activityOf(message: RoomMessage): ActivityEntry | null {
  activityCounter += 1;
  if (message.type === 'ping') {
    const { ping } = message;
    // A position ping's label only repeats its type's name (in the sender's language): its map says more.
    const detail = ping.ping_type === 'position' ? ping.map : ping.label || ping.map;
    return { id: `a${activityCounter}`, kind: 'ping', memberName: ping.member_name ?? '', what: ping.ping_type, detail };
  }
  if (message.type === 'item') {
    return { id: `a${activityCounter}`, kind: 'item', memberName: message.member_name, what: message.item_state, detail: message.item_name };
  }
  return null;
}

export function createSquadRoom(options: SquadRoomOptions = {}): UseBoundStore<StoreApi<SquadRoom>> {
  const client = options.client ?? api;
  const openSocket = options.openSocket ?? ((url: string) => new WebSocket(url));
  const nowSeconds = options.nowSeconds ?? (() => Date.now() / 1000);
  const delays = options.reconnectDelays ?? RECONNECT_DELAYS_MS;

  return create<SquadRoom>()((set, get) => {
    let socket: WebSocket | null = null;
    let retry: ReturnType<typeof setTimeout> | null = null;
    let attempts = 0;

    const send = (message: Record<string, unknown>) => {
      if (socket?.readyState === WebSocket.OPEN) socket.send(JSON.stringify(message));
    };

    const stopRetrying = () => {
      if (retry !== null) clearTimeout(retry);
      retry = null;
      attempts = 0;
    };

    // A room that greeted us once is rejoined until it ends; one that never did refused us.
    const scheduleReconnect = () => {
      const { lobbyId, joinToken, name, expiresAt } = get();
      if (!lobbyId || !joinToken || !name || expiresAt === null || nowSeconds() >= expiresAt) {
        set({ reconnecting: false });
        return;
      }
      const delay = delays[Math.min(attempts, delays.length - 1)] ?? 1000;
      attempts += 1;
      set({ reconnecting: true });
      retry = setTimeout(() => {
        retry = null;
        open(lobbyId, joinToken, name);
      }, delay);
    };

    const open = (lobbyId: string, token: string, name: string) => {
      const current = openSocket(client.websocket(roomSocketPath(lobbyId, token, name)));
      socket = current;
      current.onopen = () => {
        if (socket !== current) return;
        attempts = 0;
        set({ connected: true, reconnecting: false, error: null });
      };
      current.onmessage = (event: MessageEvent) => {
        if (socket === current && typeof event.data === 'string') get().receive(event.data);
      };
      current.onerror = () => {
        if (socket === current) set({ error: CONNECTION_LOST });
      };
      current.onclose = (event: CloseEvent) => {
        if (socket !== current) return;
        socket = null;
        set({ connected: false });
        if (event.reason === 'room expired') {
          set({ ...EMPTY_ROOM, error: event.reason });
          return;
        }
        scheduleReconnect();
      };
    };

    const closeSocket = () => {
      stopRetrying();
      const current = socket;
      socket = null;
      current?.close(1000);
    };

    return {
      ...EMPTY_ROOM,
      lobbyId: null,
      joinToken: null,
      name: null,
      error: null,

      async createRoom(name) {
        try {
          const created = await client.request<CreatedRoom>('/v1/squads', {
            method: 'POST',
            headers: { 'Content-Type': 'application/json' },
            body: JSON.stringify({ host_name: name }),
          });
          get().join(created.lobby_id, created.join_token, name);
        } catch (error) {
          set({ error: error instanceof ApiError || error instanceof Error ? error.message : String(error) });
        }
      },

      join(lobbyId, token, name) {
        get().disconnect();
        const lobby = lobbyId.trim().toUpperCase();
        set({ lobbyId: lobby, joinToken: token, name, error: null });
        open(lobby, token, name);
      },

      disconnect() {
        closeSocket();
        set({ ...EMPTY_ROOM, lobbyId: null, joinToken: null });
      },

      sendPing(ping) {
        send({ type: 'ping', map: ping.map, x: ping.x, y: ping.y, ping_type: ping.ping_type, label: ping.label, source: ping.source });
      },
      sendRoute(route) {
        send({ type: 'route', map: route.map, points: route.points, source: 'manual' });
      },
      sendProgress(quests) {
        send({ type: 'progress', quests, source: 'manual' });
      },
      sendItem(itemName, state) {
        send({ type: 'item', item_name: itemName, item_state: state, source: 'manual' });
      },
      sendNeeds(items) {
        send({ type: 'needs', items: items.slice(0, MAX_SHARED_NEEDS), source: 'manual' });
      },

      receive(raw) {
        const message = parseRoomMessage(raw);
        if (!message) return;
        switch (message.type) {
          case 'welcome':
            set({ selfId: message.self_id, expiresAt: message.expires_at });
            break;
          case 'presence':
            set(message.routes ? { members: message.members, routes: message.routes } : { members: message.members });
            break;
          case 'ping': {
            const entry = activityOf(message);
            set((state) => ({
              pings: addPing(state.pings, message.ping, nowSeconds()),
              activity: entry ? [entry, ...state.activity].slice(0, MAX_ACTIVITY) : state.activity,
            }));
            break;
          }
          case 'route':
            set((state) => ({ routes: replaceRoute(state.routes, message.route) }));
            break;
          case 'progress':
            set((state) => ({ progressByMember: { ...state.progressByMember, [message.member_id]: message.quests } }));
            break;
          case 'needs':
            set((state) => ({ needsByMember: { ...state.needsByMember, [message.member_id]: message.items } }));
            break;
          case 'item': {
            const entry = activityOf(message);
            if (entry) set((state) => ({ activity: [entry, ...state.activity].slice(0, MAX_ACTIVITY) }));
            break;
          }
          case 'error':
            set({ error: message.code });
            break;
        }
      },
    };
  });
}

export const useSquadRoom = createSquadRoom();
