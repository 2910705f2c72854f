// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePreferences } from '../preferences/preferencesStore';
import type { NoxBridge } from '../shell/bridge';
import { useToasts } from '../shell/toasts';
import { ONBOARDING_KEY } from '../shell/Onboarding';
import { exportDocument } from '../storage/dataExport';
import { LOCAL_KEYS_DELETED } from '../storage/deleteData';
import { EXPORTED_STORES } from '../storage/importValidation';
import { raidsCsv } from '../storage/raidCsv';
import { summarizeOcr, supportBundle } from '../storage/supportBundle';
import { fakeCore } from '../storage/testCore';
import { encounter, journalState, storedTexts } from '../storage/testStores';
import { createDataCard, RELOAD_DELAY_MS } from './dataCard';

beforeEach(() => {
  localStorage.clear();
  usePreferences.setState({ locale: 'en', quietMode: false, successNotifications: true });
  useToasts.setState({ toasts: [] });
  vi.useFakeTimers({ toFake: ['setTimeout'] });
  URL.createObjectURL = vi.fn(() => 'blob:x');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  vi.useRealTimers();
  delete window.nox;
});

const toasts = () => useToasts.getState().toasts.map(({ title, message, tone }) => [title, message, tone]);
const file = (text: string) => new Blob([text]);

function card() {
  const reload = vi.fn();
  return { reload, store: createDataCard(reload) };
}

describe('imports wait for the player', () => {
  it('a JSON import shows its preview, writes nothing until confirmed, then writes once and reloads', async () => {
    const core = fakeCore(storedTexts());
    const text = JSON.stringify(await exportDocument());
    const { reload, store } = card();
    await store.getState().importJson(file(text));
    expect(store.getState().pending).toMatchObject({ kind: 'json', preview: { sessions: 3, matches: 8 } });
    expect(core.writes).toEqual([]);

    await store.getState().confirm();
    expect(core.storage.importStores).toHaveBeenCalledTimes(1);
    expect(store.getState().pending).toBeNull();
    // The imported preferences (Russian) hold at once: the open stores reloaded what was written.
    expect(toasts()).toEqual([['Импорт завершён', 'Данные объединены по ID.', 'success']]);
    expect(reload).not.toHaveBeenCalled();
    vi.advanceTimersByTime(RELOAD_DELAY_MS);
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('a cancelled CSV import writes nothing', async () => {
    const core = fakeCore({ 'nox-journal-v1': JSON.stringify({ state: journalState(), version: 1 }) });
    const { reload, store } = card();
    await store.getState().importCsv(file(raidsCsv(journalState())));
    expect(store.getState().pending).toMatchObject({ kind: 'csv', preview: { rows: 3, updates: 3, additions: 0 } });
    store.getState().cancel();
    await store.getState().confirm();
    vi.runAllTimers();
    expect([core.writes, reload.mock.calls.length, store.getState().pending]).toEqual([[], 0, null]);
  });

  it('refusals are told in the interface language, a damaged file as such, and nothing waits for confirmation', async () => {
    fakeCore();
    const { store } = card();
    await store.getState().importJson(file('{"format":"nox-local-export","version":1,"data":{"nox-squad-v1":{}}}'));
    await store.getState().importJson(file('not json'));
    usePreferences.setState({ locale: 'ru' });
    await store.getState().importCsv(file('a,b\n'));
    expect(store.getState().pending).toBeNull();
    expect(toasts()).toEqual([
      ['Import rejected', 'The export contains an unknown store', 'warning'],
      ['Import rejected', 'The file is damaged.', 'warning'],
      ['CSV отклонён', 'Неверная схема CSV', 'warning'],
    ]);
  });

  it('a write the core refuses is reported and does not reload', async () => {
    const core = fakeCore({ 'nox-journal-v1': JSON.stringify({ state: journalState(), version: 1 }) });
    const { reload, store } = card();
    await store.getState().importCsv(file(raidsCsv(journalState())));
    core.storage.importStores.mockRejectedValueOnce('database is locked');
    await store.getState().confirm();
    expect(toasts()).toEqual([['CSV error', 'Changes have not been applied.', 'warning']]);
    vi.runAllTimers();
    expect(reload).not.toHaveBeenCalled();
  });
});

describe('delete my data', () => {
  it('asks first, then removes the exported stores and recognition traces and keeps the rest', async () => {
    const core = fakeCore({
      ...storedTexts(),
      'nox-operations-v1': '{"state":{},"version":2}',
      'nox-inventory-accounting-v1': '{"state":{},"version":1}',
    });
    const clearCorrections = vi.fn(async () => null);
    window.nox = { ...window.nox, ocr: { clearCorrections } } as unknown as NoxBridge;
    for (const key of LOCAL_KEYS_DELETED) localStorage.setItem(key, 'x');
    localStorage.setItem(ONBOARDING_KEY, 'done');
    const { reload, store } = card();

    store.getState().askDelete();
    expect(store.getState().pending).toEqual({ kind: 'delete' });
    expect(core.storage.remove).not.toHaveBeenCalled();
    await store.getState().confirm();
    expect([...core.data.keys()].sort()).toEqual(['nox-inventory-accounting-v1', 'nox-operations-v1']);
    expect(clearCorrections).toHaveBeenCalledTimes(1);
    expect(LOCAL_KEYS_DELETED.filter((key) => localStorage.getItem(key) !== null)).toEqual([]);
    expect(LOCAL_KEYS_DELETED).toEqual(expect.arrayContaining([...EXPORTED_STORES, 'nox-inventory-fingerprints-v3-zh']));
    expect(localStorage.getItem(ONBOARDING_KEY)).toBe('done');
    expect(toasts()).toEqual([['Local data deleted', 'The application will be restarted.', 'warning']]);
    vi.advanceTimersByTime(RELOAD_DELAY_MS);
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe('support bundle', () => {
  it('holds no token, password, e-mail, nickname or picture, whatever the stores hold', () => {
    const secrets = ['tok_9f8e7d6c5b4a', 'hunter2-password', 'player@example.org', 'EnemyNick', 'data:image/png;base64,iVBORw0KGgo', '/home/me/Screenshots/2026-01-01.png'];
    const journal = journalState();
    journal.encounters = [encounter('e1', 'EnemyNick')];
    const texts: Record<string, string> = {
      ...storedTexts(),
      'nox-journal-v1': JSON.stringify({ state: journal, version: 1 }),
      'nox-account-session': JSON.stringify({ token: secrets[0], password: secrets[1], email: secrets[2] }),
      'nox-ocr-corrections': JSON.stringify([{ picture: secrets[4], path: secrets[5] }]),
      'nox-ocr-diagnostics-v1': JSON.stringify([
        { totalMs: 30, regions: 10, matched: 8, unknown: 1, catalogSize: 3000, capturedAt: '2026-01-02', note: secrets[5] },
        { totalMs: 11, regions: 4, matched: 4, unknown: 0, catalogSize: 2900 },
      ]),
    };
    for (const [key, value] of Object.entries(texts)) localStorage.setItem(key, value);
    const bundle = supportBundle(new Date('2026-02-01T00:00:00Z'));
    const text = JSON.stringify(bundle, null, 2);
    expect(secrets.filter((secret) => text.includes(secret))).toEqual([]);
    expect(bundle).toMatchObject({ format: 'nox-support-bundle', version: 1, runtime: 'browser', build: '0.2.0', containsPersonalData: false });
    expect(bundle.ocr).toEqual({ scans: 2, averageMs: 21, regions: 14, matched: 12, unknown: 1, catalogSize: 3000 });
  });

  it('an OCR record that cannot be parsed counts no scans', () => {
    expect([summarizeOcr('{oops'), summarizeOcr(null)]).toEqual([
      { scans: 0 },
      { scans: 0, averageMs: 0, regions: 0, matched: 0, unknown: 0, catalogSize: 0 },
    ]);
  });
});
