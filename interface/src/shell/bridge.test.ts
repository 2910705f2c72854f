// @vitest-environment jsdom
import { describe, expect, it, vi } from 'vitest';
import { createBridge, publishBridge, type NoxBridge } from './bridge';
import type { IpcEvent, NoxIpc, Unlisten } from './ipc';

interface FakeIpc extends NoxIpc {
  calls: { cmd: string; args: Record<string, unknown> | undefined }[];
  handlers: Map<string, ((e: IpcEvent) => void)[]>;
  confirmListen(): void;
  unlistened: string[];
}

function fakeIpc(results: Record<string, unknown> = {}): FakeIpc {
  const pending: (() => void)[] = [];
  const fake: FakeIpc = {
    calls: [],
    handlers: new Map(),
    unlistened: [],
    invoke(cmd, args) {
      fake.calls.push({ cmd, args });
      return Promise.resolve(cmd in results ? results[cmd] : null);
    },
    listen(event, handler) {
      const list = fake.handlers.get(event) ?? [];
      list.push(handler);
      fake.handlers.set(event, list);
      return new Promise<Unlisten>((resolve) =>
        pending.push(() =>
          resolve(() => {
            fake.unlistened.push(event);
            fake.handlers.set(event, (fake.handlers.get(event) ?? []).filter((h) => h !== handler));
          }),
        ),
      );
    },
    emit: () => Promise.resolve(),
    confirmListen() {
      pending.splice(0).forEach((confirm) => confirm());
    },
  };
  return fake;
}

const device = () => ({ id: 'desktop:abcdefgh-1', name: 'NOX Desktop · Linux' });
const dev = device();

const forwarding: [string, (b: NoxBridge) => Promise<unknown>, string, Record<string, unknown>][] = [
  ['storage.get', (b) => b.storage.get('nox-journal-v1'), 'storage_get', { key: 'nox-journal-v1' }],
  ['storage.set', (b) => b.storage.set('k', '{"a":1}'), 'storage_set', { key: 'k', value: '{"a":1}' }],
  ['storage.remove', (b) => b.storage.remove('k'), 'storage_remove', { key: 'k' }],
  ['storage.integrity', (b) => b.storage.integrity(), 'storage_integrity', {}],
  ['storage.importStores', (b) => b.storage.importStores({ k: '{}' }), 'storage_import', { records: { k: '{}' } }],
  ['storage.queueSyncMutations', (b) => b.storage.queueSyncMutations([{ a: 1 }]), 'sync_outbox_enqueue', { mutations: [{ a: 1 }] }],
  ['storage.pendingSyncMutations default', (b) => b.storage.pendingSyncMutations(), 'sync_outbox_list', { limit: 500 }],
  ['storage.pendingSyncMutations', (b) => b.storage.pendingSyncMutations(7), 'sync_outbox_list', { limit: 7 }],
  ['storage.acknowledgeSyncMutations', (b) => b.storage.acknowledgeSyncMutations(['m']), 'sync_outbox_acknowledge', { mutationIds: ['m'] }],
  ['storage.failSyncMutations', (b) => b.storage.failSyncMutations(['m'], 'boom'), 'sync_outbox_fail', { mutationIds: ['m'], error: 'boom' }],
  ['storage.syncOutboxCount', (b) => b.storage.syncOutboxCount(), 'sync_outbox_count', {}],
  ['storage.recordSyncActivity', (b) => b.storage.recordSyncActivity('ok', { n: 1 }), 'sync_activity_record', { status: 'ok', detail: { n: 1 } }],
  ['storage.syncActivity', (b) => b.storage.syncActivity(), 'sync_activity_list', {}],
  ['inventory.saveSnapshot', (b) => b.inventory.saveSnapshot({ s: 1 }), 'inventory_save_snapshot', { record: { s: 1 } }],
  ['ocr.recordCorrection', (b) => b.ocr.recordCorrection({ c: 1 }), 'ocr_record_correction', { record: { c: 1 } }],
  ['ocr.clearCorrections', (b) => b.ocr.clearCorrections(), 'ocr_clear_corrections', {}],
  ['ocr.recognize', (b) => b.ocr.recognize({ path: '/f.png', jobId: 'j' }), 'ocr_recognize', { path: '/f.png', jobId: 'j' }],
  ['ocr.cancel', (b) => b.ocr.cancel('j'), 'ocr_cancel', { jobId: 'j' }],
  ['ocr.release', (b) => b.ocr.release(), 'ocr_release', {}],
  ['runtime.configureHotkeys', (b) => b.runtime.configureHotkeys({ overlay: 'F8' }), 'desktop_configure_hotkeys', { bindings: { overlay: 'F8' } }],
  ['runtime.toggleOverlay', (b) => b.runtime.toggleOverlay(), 'desktop_toggle_overlay', {}],
  [
    'runtime.updateOverlay',
    (b) => b.runtime.updateOverlay({ active: true, elapsedSec: 1, pmcKd: 2, lootValue: 3, raidCount: 4, survivalRate: 0.5 }),
    'desktop_update_overlay',
    { snapshot: { active: true, elapsedSec: 1, pmcKd: 2, lootValue: 3, raidCount: 4, survivalRate: 0.5 } },
  ],
  ['runtime.log', (b) => b.runtime.log('e2e_probe', 'hello'), 'desktop_log', { event: 'e2e_probe', detail: 'hello' }],
  ['runtime.screenCursorPosition', (b) => b.runtime.screenCursorPosition(), 'desktop_screen_cursor_position', {}],
  ['runtime.gameLogStatus', (b) => b.runtime.gameLogStatus(), 'desktop_game_log_status', {}],
  ['runtime.setGameLogDirectory', (b) => b.runtime.setGameLogDirectory('/g/Logs'), 'desktop_set_game_log_directory', { directory: '/g/Logs' }],
  ['runtime.setGameLogDirectory null', (b) => b.runtime.setGameLogDirectory(null), 'desktop_set_game_log_directory', { directory: null }],
  ['account.profile', (b) => b.account.profile(), 'desktop_account_profile', {}],
  ['account.login', (b) => b.account.login('a@b.c', 'pw'), 'desktop_account_login', { email: 'a@b.c', password: 'pw', device: dev }],
  [
    'account.signup',
    (b) => b.account.signup('a@b.c', 'pw', 'Ann'),
    'desktop_account_signup',
    { email: 'a@b.c', password: 'pw', displayName: 'Ann', device: dev },
  ],
  ['account.logout', (b) => b.account.logout(), 'desktop_account_logout', {}],
  ['account.sync', (b) => b.account.sync({ k: 'v' }), 'desktop_account_sync', { records: { k: 'v' } }],
  ['account.syncV2', (b) => b.account.syncV2({ cursor: 1 }), 'desktop_account_sync_v2', { request: { cursor: 1 } }],
  [
    'account.verifiedActivity',
    (b) => b.account.verifiedActivity('quest', 'q1', 1, 1700000000),
    'desktop_account_verified_activity',
    { kind: 'quest', entityId: 'q1', value: 1, occurredAt: 1700000000 },
  ],
  [
    'admin.guidesRequest',
    (b) => b.admin.guidesRequest('PUT', '/g/1', { t: 1 }),
    'desktop_admin_guides_request',
    { method: 'PUT', path: '/g/1', body: { t: 1 } },
  ],
];

describe('bridge members forward to their command', () => {
  it.each(forwarding)('%s', async (_name, use, cmd, args) => {
    const ipc = fakeIpc();
    await use(createBridge(ipc, device));
    expect(ipc.calls).toEqual([{ cmd, args }]);
  });
});

describe('bridge shape', () => {
  it('lists namespaces and members in the documented order and is frozen', () => {
    const bridge = createBridge(fakeIpc(), device);
    expect(Object.keys(bridge)).toEqual(['storage', 'inventory', 'ocr', 'updater', 'runtime', 'account', 'admin']);
    expect(Object.keys(bridge.runtime)).toEqual([
      'kind', 'configureHotkeys', 'toggleOverlay', 'updateOverlay', 'log', 'onGameExit', 'onGameLogEvent',
      'onItemsObserved', 'onStashSyncToggle', 'screenCursorPosition', 'gameLogStatus', 'setGameLogDirectory',
    ]);
    expect(bridge.runtime.kind).toBe('standalone');
    expect(Object.isFrozen(bridge)).toBe(true);
    expect(Object.isFrozen(bridge.storage)).toBe(true);
  });

  it('rejects with the core error text unchanged', async () => {
    const ipc = fakeIpc();
    ipc.invoke = () => Promise.reject('Command storage_get not found');
    await expect(createBridge(ipc, device).storage.get('k')).rejects.toBe('Command storage_get not found');
  });
});

describe('captured files become loadable URLs', () => {
  it('captureLatest converts the returned path', async () => {
    const ipc = fakeIpc({ desktop_capture_latest_screenshot: '/home/u/Screens/2024-01-01[12-00] pos.png' });
    await expect(createBridge(ipc, device).ocr.captureLatest()).resolves.toBe(
      'asset://localhost/%2Fhome%2Fu%2FScreens%2F2024-01-01%5B12-00%5D%20pos.png',
    );
    expect(ipc.calls).toEqual([{ cmd: 'desktop_capture_latest_screenshot', args: {} }]);
  });

  it('captureStashFrame keeps the path, its url and the size', async () => {
    const frame = { path: '/c/frame #1.png', x: 5, y: 6, width: 1920, height: 1080, scaleFactor: 1 };
    const ipc = fakeIpc({ desktop_capture_stash_frame: frame });
    await expect(createBridge(ipc, device).ocr.captureStashFrame(2)).resolves.toEqual({
      path: '/c/frame #1.png',
      url: 'asset://localhost/%2Fc%2Fframe%20%231.png',
      width: 1920,
      height: 1080,
    });
    expect(ipc.calls).toEqual([{ cmd: 'desktop_capture_stash_frame', args: { slot: 2 } }]);
  });
});

describe('updater.checkAndInstall', () => {
  it('resolves false without installing when there is no update', async () => {
    const ipc = fakeIpc({ 'plugin:updater|check': null });
    await expect(createBridge(ipc, device).updater.checkAndInstall()).resolves.toBe(false);
    expect(ipc.calls.map((c) => c.cmd)).toEqual(['plugin:updater|check']);
  });

  it('installs and restarts when an update exists', async () => {
    const ipc = fakeIpc({ 'plugin:updater|check': { version: '3.5.0' } });
    await expect(createBridge(ipc, device).updater.checkAndInstall()).resolves.toBe(true);
    expect(ipc.calls.map((c) => c.cmd)).toEqual([
      'plugin:updater|check', 'plugin:updater|download_and_install', 'plugin:process|restart',
    ]);
  });
});

describe('event listeners', () => {
  it('passes the payload or the raw event as documented', () => {
    const ipc = fakeIpc();
    const bridge = createBridge(ipc, device);
    const seen: unknown[] = [];
    bridge.runtime.onGameLogEvent((e) => seen.push(e));
    bridge.runtime.onItemsObserved((e) => seen.push(e));
    bridge.runtime.onGameExit((e) => seen.push(e));
    bridge.runtime.onStashSyncToggle((e) => seen.push(e));
    const fire = (event: string, payload: unknown) => ipc.handlers.get(event)?.forEach((h) => h({ event, payload }));
    fire('nox:game-log-event', { kind: 'raid_loaded', map: 'customs' });
    fire('nox://items-observed', { items: [1] });
    fire('nox:game-exit', null);
    fire('nox://stash-sync-toggle', null);
    expect(seen).toEqual([
      { kind: 'raid_loaded', map: 'customs' },
      { items: [1] },
      { event: 'nox:game-exit', payload: null },
      { event: 'nox://stash-sync-toggle', payload: null },
    ]);
  });

  it('a remover called before the core confirms removes the listener on confirmation', async () => {
    const ipc = fakeIpc();
    const cb = vi.fn();
    const remove = createBridge(ipc, device).runtime.onGameLogEvent(cb);
    remove();
    // An event racing the confirmation must not reach the removed handler.
    ipc.handlers.get('nox:game-log-event')?.forEach((h) => h({ event: 'nox:game-log-event', payload: { kind: 'x' } }));
    ipc.confirmListen();
    await Promise.resolve();
    await Promise.resolve();
    expect(ipc.unlistened).toEqual(['nox:game-log-event']);
    expect(cb).not.toHaveBeenCalled();
  });

  it('a remover called after confirmation unlistens once', async () => {
    const ipc = fakeIpc();
    const remove = createBridge(ipc, device).runtime.onGameExit(() => undefined);
    ipc.confirmListen();
    await Promise.resolve();
    await Promise.resolve();
    remove();
    remove();
    expect(ipc.unlistened).toEqual(['nox:game-exit']);
  });
});

describe('publishBridge', () => {
  it('publishes nothing in a plain browser, and a frozen bridge once the channel exists', async () => {
    expect(publishBridge()).toBeUndefined();
    expect(window.nox).toBeUndefined();
    const ipc = fakeIpc();
    window.__NOX_IPC__ = ipc;
    const bridge = publishBridge();
    expect(window.nox).toBe(bridge);
    expect(publishBridge()).toBe(bridge);
    await window.nox?.runtime.log('probe', 'detail');
    expect(ipc.calls).toEqual([{ cmd: 'desktop_log', args: { event: 'probe', detail: 'detail' } }]);
  });
});
