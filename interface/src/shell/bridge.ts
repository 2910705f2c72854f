// The `window.nox` bridge: one frozen object whose members forward to core commands.
// It exists only inside the desktop app; every caller tests members with optional chaining.

import { deviceIdentity, type DesktopDevice } from './device';
import { convertFileSrc, getIpc, listenNow, type IpcEvent, type NoxIpc, type Unlisten } from './ipc';
import { noteStoredTexts } from './storageWrites';

export type JsonRecord = Record<string, unknown>;

export interface GameEvent {
  kind: string;
  map?: string | null;
  queueSeconds?: number | null;
  taskState?: string | null;
  taskId?: string | null;
}

export interface CaptureFrame {
  path: string;
  x: number;
  y: number;
  width: number;
  height: number;
  scaleFactor: number;
}

export interface LoadableFrame {
  /** The file, for the web process's frame reader. */
  path: string;
  url: string;
  width: number;
  height: number;
}

export interface GameLogStatus {
  configuredDirectory: string | null;
  directories: string[];
  files: number;
}

export interface OverlaySnapshot {
  active: boolean;
  elapsedSec: number;
  pmcKd: number;
  lootValue: number;
  raidCount: number;
  survivalRate: number;
}

export interface OcrRecognizeRequest {
  image?: string;
  path?: string;
  pixels?: string;
  width?: number;
  height?: number;
  depth?: 1 | 8;
  idleReleaseMs?: number;
  jobId?: string;
}

export interface NoxBridge {
  readonly storage: {
    get(key: string): Promise<string | null>;
    set(key: string, value: string): Promise<null>;
    remove(key: string): Promise<null>;
    integrity(): Promise<boolean>;
    importStores(records: Record<string, string>): Promise<null>;
    queueSyncMutations(mutations: readonly JsonRecord[]): Promise<null>;
    pendingSyncMutations(limit?: number): Promise<JsonRecord[]>;
    acknowledgeSyncMutations(mutationIds: readonly string[]): Promise<null>;
    failSyncMutations(mutationIds: readonly string[], error: string): Promise<null>;
    syncOutboxCount(): Promise<number>;
    recordSyncActivity(status: string, detail: JsonRecord): Promise<null>;
    syncActivity(): Promise<JsonRecord[]>;
  };
  readonly inventory: {
    saveSnapshot(record: JsonRecord): Promise<null>;
  };
  readonly ocr: {
    recordCorrection(record: JsonRecord): Promise<null>;
    clearCorrections(): Promise<null>;
    captureLatest(): Promise<string>;
    captureStashFrame(slot: number): Promise<LoadableFrame>;
    /** Recognises a picture given as a PNG data URL (`image`), a captured frame's `path`, or raw
     * pixels in base64 (`pixels`) with `width`, `height` and `depth` (8: grey bytes, 1: bits). */
    recognize(request: OcrRecognizeRequest): Promise<string>;
    cancel(jobId: string): Promise<boolean>;
    release(): Promise<null>;
  };
  readonly updater: {
    checkAndInstall(): Promise<boolean>;
  };
  readonly runtime: {
    readonly kind: 'standalone';
    configureHotkeys(bindings: Record<string, string>): Promise<unknown>;
    toggleOverlay(): Promise<null>;
    updateOverlay(snapshot: OverlaySnapshot): Promise<null>;
    log(event: string, detail: string): Promise<null>;
    onGameExit(cb: (e: IpcEvent) => void): Unlisten;
    onGameLogEvent(cb: (event: GameEvent) => void): Unlisten;
    onItemsObserved(cb: (payload: { items: unknown[] }) => void): Unlisten;
    onStashSyncToggle(cb: (e: IpcEvent) => void): Unlisten;
    screenCursorPosition(): Promise<{ x: number; y: number }>;
    gameLogStatus(): Promise<GameLogStatus>;
    setGameLogDirectory(directory: string | null): Promise<null>;
  };
  readonly account: {
    profile(): Promise<JsonRecord | null>;
    login(email: string, password: string): Promise<JsonRecord>;
    signup(email: string, password: string, displayName: string): Promise<JsonRecord>;
    logout(): Promise<null>;
    sync(records: Record<string, string>): Promise<JsonRecord>;
    syncV2(request: JsonRecord): Promise<JsonRecord>;
    verifiedActivity(kind: string, entityId: string, value: number, occurredAt: number): Promise<unknown>;
  };
  readonly admin: {
    guidesRequest(method: string, path: string, body?: unknown): Promise<unknown>;
  };
}

declare global {
  interface Window {
    nox?: NoxBridge;
  }
}

export function createBridge(ipc: NoxIpc, device: () => DesktopDevice = deviceIdentity): NoxBridge {
  // Results are typed by the command table; the core is the authority on their shape.
  const call = <T>(cmd: string, args: JsonRecord = {}) => ipc.invoke(cmd, args) as Promise<T>;
  const payloadOf = <T>(cb: (payload: T) => void) => (e: IpcEvent) => cb(e.payload as T);

  return Object.freeze({
    storage: Object.freeze({
      get: (key: string) => call<string | null>('storage_get', { key }),
      set: (key: string, value: string) => noteStoredTexts({ [key]: value }, call<null>('storage_set', { key, value })),
      remove: (key: string) => noteStoredTexts({ [key]: null }, call<null>('storage_remove', { key })),
      integrity: () => call<boolean>('storage_integrity'),
      importStores: (records: Record<string, string>) => noteStoredTexts(records, call<null>('storage_import', { records })),
      queueSyncMutations: (mutations: readonly JsonRecord[]) => call<null>('sync_outbox_enqueue', { mutations }),
      pendingSyncMutations: (limit = 500) => call<JsonRecord[]>('sync_outbox_list', { limit }),
      acknowledgeSyncMutations: (mutationIds: readonly string[]) =>
        call<null>('sync_outbox_acknowledge', { mutationIds }),
      failSyncMutations: (mutationIds: readonly string[], error: string) =>
        call<null>('sync_outbox_fail', { mutationIds, error }),
      syncOutboxCount: () => call<number>('sync_outbox_count'),
      recordSyncActivity: (status: string, detail: JsonRecord) => call<null>('sync_activity_record', { status, detail }),
      syncActivity: () => call<JsonRecord[]>('sync_activity_list'),
    }),
    inventory: Object.freeze({
      saveSnapshot: (record: JsonRecord) => call<null>('inventory_save_snapshot', { record }),
    }),
    ocr: Object.freeze({
      recordCorrection: (record: JsonRecord) => call<null>('ocr_record_correction', { record }),
      clearCorrections: () => call<null>('ocr_clear_corrections'),
      captureLatest: async () => convertFileSrc(await call<string>('desktop_capture_latest_screenshot')),
      captureStashFrame: async (slot: number) => {
        const frame = await call<CaptureFrame>('desktop_capture_stash_frame', { slot });
        return { path: frame.path, url: convertFileSrc(frame.path), width: frame.width, height: frame.height };
      },
      recognize: (request: OcrRecognizeRequest) =>
        call<string>('ocr_recognize', { ...request }),
      cancel: (jobId: string) => call<boolean>('ocr_cancel', { jobId }),
      release: () => call<null>('ocr_release'),
    }),
    updater: Object.freeze({
      checkAndInstall: async () => {
        const update = await call<JsonRecord | null>('plugin:updater|check');
        if (!update) return false;
        await call<null>('plugin:updater|download_and_install');
        await call<null>('plugin:process|restart');
        return true;
      },
    }),
    runtime: Object.freeze({
      kind: 'standalone' as const,
      configureHotkeys: (bindings: Record<string, string>) => call<unknown>('desktop_configure_hotkeys', { bindings }),
      toggleOverlay: () => call<null>('desktop_toggle_overlay'),
      updateOverlay: (snapshot: OverlaySnapshot) => call<null>('desktop_update_overlay', { snapshot }),
      log: (event: string, detail: string) => call<null>('desktop_log', { event, detail }),
      onGameExit: (cb: (e: IpcEvent) => void) => listenNow(ipc, 'nox:game-exit', cb),
      onGameLogEvent: (cb: (event: GameEvent) => void) => listenNow(ipc, 'nox:game-log-event', payloadOf(cb)),
      onItemsObserved: (cb: (payload: { items: unknown[] }) => void) =>
        listenNow(ipc, 'nox://items-observed', payloadOf(cb)),
      onStashSyncToggle: (cb: (e: IpcEvent) => void) => listenNow(ipc, 'nox://stash-sync-toggle', cb),
      screenCursorPosition: () => call<{ x: number; y: number }>('desktop_screen_cursor_position'),
      gameLogStatus: () => call<GameLogStatus>('desktop_game_log_status'),
      setGameLogDirectory: (directory: string | null) => call<null>('desktop_set_game_log_directory', { directory }),
    }),
    account: Object.freeze({
      profile: () => call<JsonRecord | null>('desktop_account_profile'),
      login: (email: string, password: string) =>
        call<JsonRecord>('desktop_account_login', { email, password, device: device() }),
      signup: (email: string, password: string, displayName: string) =>
        call<JsonRecord>('desktop_account_signup', { email, password, displayName, device: device() }),
      logout: () => call<null>('desktop_account_logout'),
      sync: (records: Record<string, string>) => call<JsonRecord>('desktop_account_sync', { records }),
      syncV2: (request: JsonRecord) => call<JsonRecord>('desktop_account_sync_v2', { request }),
      verifiedActivity: (kind: string, entityId: string, value: number, occurredAt: number) =>
        call<unknown>('desktop_account_verified_activity', { kind, entityId, value, occurredAt }),
    }),
    admin: Object.freeze({
      guidesRequest: (method: string, path: string, body?: unknown) =>
        call<unknown>('desktop_admin_guides_request', { method, path, body }),
    }),
  });
}

/** Publishes the bridge once, and only when the desktop shell's channel is present. */
export function publishBridge(): NoxBridge | undefined {
  const ipc = getIpc();
  if (!ipc) return undefined;
  if (!window.nox) {
    Object.defineProperty(window, 'nox', { value: createBridge(ipc), writable: false, configurable: false });
  }
  return window.nox;
}

/** The published bridge, or undefined in a plain browser. */
export function nox(): NoxBridge | undefined {
  return typeof window === 'undefined' ? undefined : window.nox;
}
