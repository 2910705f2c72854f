// Typed access to the command channel that the desktop core injects at document start.
// In a plain browser the channel is absent and every helper here reports that instead of failing.

export interface IpcEvent<T = unknown> {
  event: string;
  payload: T;
}

export type Unlisten = () => void;

export interface NoxIpc {
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (e: IpcEvent) => void): Promise<Unlisten>;
  emit(event: string, payload?: unknown): Promise<void>;
}

declare global {
  interface Window {
    __NOX_IPC__?: NoxIpc;
  }
}

/** Sent by the overlay page once it listens, so the main page sends it the current figures. */
export const OVERLAY_CONNECTED_EVENT = 'nox://overlay-connected';

export function getIpc(): NoxIpc | undefined {
  return typeof window === 'undefined' ? undefined : window.__NOX_IPC__;
}

/**
 * Subscribes to a core event and returns a remover that is safe to call at once: if the
 * registration is still in flight, it is undone as soon as the core confirms it, and no event
 * reaches the handler after removal in either case.
 */
export function listenNow(ipc: NoxIpc, event: string, handler: (e: IpcEvent) => void): Unlisten {
  let removed = false;
  let unlisten: Unlisten | undefined;
  ipc
    .listen(event, (e) => {
      if (!removed) handler(e);
    })
    .then(
      (fn) => {
        if (removed) fn();
        else unlisten = fn;
      },
      () => undefined,
    );
  return () => {
    if (removed) return;
    removed = true;
    unlisten?.();
  };
}

/** URL under which the core serves a local image file (screenshots, captured frames). */
export function convertFileSrc(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}
