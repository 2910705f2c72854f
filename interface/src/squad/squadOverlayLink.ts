// The hub's link to the overlay page: the room's state goes out three ways (local storage, the
// broadcast channel, the core's event bus) and the overlay's commands come back on the channel
// or as a core event. Commands act only while the room is connected.
import { getIpc, listenNow, OVERLAY_CONNECTED_EVENT, type Unlisten } from '../shell/ipc';
import { isPingType, type SquadMember, type SquadPing, type SquadRoute } from './squadProtocol';
import type { SquadRoom } from './squadStore';

export const SQUAD_OVERLAY_STATE_KEY = 'nox-squad-overlay-state-v1';
export const SQUAD_OVERLAY_CHANNEL = 'nox-squad-overlay-v1';
export const SQUAD_OVERLAY_STATE_EVENT = 'nox://squad-overlay-state';
export const SQUAD_OVERLAY_COMMAND_EVENT = 'nox://squad-overlay-command';

export interface SquadOverlayState {
  connected: boolean;
  lobbyId: string | null;
  members: SquadMember[];
  pings: SquadPing[];
  routes: SquadRoute[];
}

export type SquadOverlayCommand = { type: 'request-state' } | { type: 'send-ping'; ping: SquadPing };

export function overlayStateOf(room: SquadOverlayState): SquadOverlayState {
  return { connected: room.connected, lobbyId: room.lobbyId, members: room.members, pings: room.pings, routes: room.routes };
}

/** A command from the overlay, or null: a ping needs a map, finite coordinates and a known type. */
export function readOverlayCommand(value: unknown): SquadOverlayCommand | null {
  if (typeof value !== 'object' || value === null) return null;
  const command = value as { type?: unknown; ping?: unknown };
  if (command.type === 'request-state') return { type: 'request-state' };
  if (command.type !== 'send-ping' || typeof command.ping !== 'object' || command.ping === null) return null;
  const ping = command.ping as Record<string, unknown>;
  const { map, x, y, ping_type: type, label } = ping;
  if (typeof map !== 'string' || typeof x !== 'number' || !Number.isFinite(x) || typeof y !== 'number' || !Number.isFinite(y)) return null;
  if (!isPingType(type)) return null;
  return { type: 'send-ping', ping: { map, x, y, ping_type: type, label: typeof label === 'string' ? label : '', source: 'manual' } };
}

interface RoomStoreApi {
  getState(): SquadRoom;
  subscribe(listener: (state: SquadRoom, previous: SquadRoom) => void): () => void;
}

/** Publishes the room to the overlay on every change that matters to it and obeys its commands. */
export function connectSquadOverlayLink(room: RoomStoreApi): Unlisten {
  const channel = typeof BroadcastChannel === 'undefined' ? null : new BroadcastChannel(SQUAD_OVERLAY_CHANNEL);
  const ipc = getIpc();

  const publish = () => {
    const state = overlayStateOf(room.getState());
    try {
      localStorage.setItem(SQUAD_OVERLAY_STATE_KEY, JSON.stringify(state));
    } catch {
      // A full local storage must not stop the live channels.
    }
    channel?.postMessage({ type: 'state', state });
    ipc?.emit(SQUAD_OVERLAY_STATE_EVENT, state).catch(() => undefined);
  };

  const obey = (value: unknown) => {
    const command = readOverlayCommand(value);
    if (!command) return;
    if (command.type === 'request-state') publish();
    else if (room.getState().connected) room.getState().sendPing(command.ping);
  };

  const unsubscribe = room.subscribe((state, previous) => {
    if (
      state.connected !== previous.connected || state.lobbyId !== previous.lobbyId || state.members !== previous.members ||
      state.pings !== previous.pings || state.routes !== previous.routes
    )
      publish();
  });
  if (channel) channel.onmessage = (event: MessageEvent) => obey(event.data);
  const removers: Unlisten[] = ipc
    ? [listenNow(ipc, SQUAD_OVERLAY_COMMAND_EVENT, (e) => obey(e.payload)), listenNow(ipc, OVERLAY_CONNECTED_EVENT, publish)]
    : [];
  publish();
  return () => {
    unsubscribe();
    removers.forEach((remove) => remove());
    channel?.close();
  };
}
