// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { raid, session } from '../journal/testJournal';
import { storageAdapter } from './adapter';
import { exportDocument } from './dataExport';
import { applyJsonImport, planJsonImport, refusalMessage } from './dataImport';
import { ImportRefusal } from './dataTransferText';
import { EXPORTED_STORES } from './importValidation';
import { fakeCore } from './testCore';
import { encounter, storedTexts, waypoint } from './testStores';

type Json = Record<string, any>; // eslint-disable-line @typescript-eslint/no-explicit-any

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.nox;
});

const statesOf = (data: Map<string, string>) =>
  Object.fromEntries(EXPORTED_STORES.filter((key) => data.has(key)).map((key) => [key, JSON.parse(data.get(key) ?? '')]));

async function importText(text: string) {
  const plan = await planJsonImport(text);
  await applyJsonImport(plan);
  return plan.preview;
}

describe('JSON export and import', () => {
  it('an export imported into an empty profile gives the same stores', async () => {
    const core = fakeCore(storedTexts());
    const exported = await exportDocument(new Date('2026-02-01T00:00:00Z'));
    expect(Object.keys(exported.data)).toEqual([...EXPORTED_STORES]);
    const before = statesOf(core.data);
    core.data.clear();

    const preview = await importText(JSON.stringify(exported, null, 2));
    expect(preview).toEqual({ sessions: 3, encounters: 1, items: 2, records: 2, matches: 0, routes: null });
    expect(core.storage.importStores).toHaveBeenCalledTimes(1);
    expect(statesOf(core.data)).toEqual(before);
  });

  it('an export imported over the same data changes nothing and counts every id as a match', async () => {
    const core = fakeCore(storedTexts());
    const before = statesOf(core.data);
    const preview = await importText(JSON.stringify(await exportDocument()));
    // 3 sessions (the active one too), 1 encounter, 2 items, 2 quest records.
    expect(preview).toMatchObject({ matches: 8, routes: { local: 2, imported: 2 } });
    expect(statesOf(core.data)).toEqual(before);
  });

  it('merges by id: imported entries replace local ones in place, new ones follow, the local active session stays', async () => {
    const local = storedTexts();
    const core = fakeCore(local);
    const imported: Json = JSON.parse(JSON.stringify(await exportDocument()));
    const journal = imported.data['nox-journal-v1'].state;
    journal.activeSession = session({ id: 'other-live', raids: [] });
    journal.history = [session({ id: 's1', raids: [raid({ id: 'raid-new-1', map: 'Factory' })] }), session({ id: 's9' })];
    journal.encounters = [encounter('e2', 'Reshala')];
    imported.data['nox-knowledge-v1'].state.records = { 'quest-c': { status: 'active', bookmarked: true, note: '', objectives: {}, updatedAt: '2026-01-05T00:00:00Z' } };
    imported.data['nox-routes-v1'].state.waypoints = [waypoint('w9')];
    delete imported.data['nox-loot-v1'];

    const preview = await importText(JSON.stringify(imported));
    expect(preview).toEqual({ sessions: 3, encounters: 1, items: 0, records: 1, matches: 1, routes: { local: 2, imported: 1 } });
    const stored = statesOf(core.data);
    const merged = stored['nox-journal-v1'].state;
    expect(merged.activeSession.id).toBe('live');
    expect(merged.history.map((s: Json) => s.id)).toEqual(['s1', 's2', 's9']);
    expect(merged.history[0].raids.map((r: Json) => r.id)).toEqual(['raid-new-1']);
    expect(merged.encounters.map((e: Json) => e.id)).toEqual(['e1', 'e2']);
    expect(Object.keys(stored['nox-knowledge-v1'].state.records)).toEqual(['quest-a', 'quest-b', 'quest-c']);
    expect(stored['nox-routes-v1'].state.waypoints.map((w: Json) => w.id)).toEqual(['w9']);
    expect(core.data.get('nox-loot-v1')).toBe(local['nox-loot-v1']);
  });

  it('without the core the stores go to local storage, all of them or none', async () => {
    const texts = storedTexts();
    const document = JSON.stringify({ format: 'nox-local-export', version: 1, exportedAt: '', data: statesOf(new Map(Object.entries(texts))) });
    await importText(document);
    expect(EXPORTED_STORES.map((key) => JSON.parse(localStorage.getItem(key) ?? 'null'))).toEqual(
      EXPORTED_STORES.map((key) => JSON.parse(texts[key])),
    );

    localStorage.clear();
    localStorage.setItem('nox-journal-v1', texts['nox-journal-v1']);
    const plan = await planJsonImport(document);
    const setItem = Storage.prototype.setItem;
    let writes = 0;
    Storage.prototype.setItem = function (key: string, value: string) {
      if (++writes === 3) throw new DOMException('quota', 'QuotaExceededError');
      setItem.call(this, key, value);
    };
    try {
      await expect(applyJsonImport(plan)).rejects.toThrow('quota');
    } finally {
      Storage.prototype.setItem = setItem;
    }
    expect(localStorage.getItem('nox-journal-v1')).toBe(texts['nox-journal-v1']);
    expect(localStorage.length).toBe(1);
  });

  it('confirming writes the preview merge without reading again, unless this window wrote the stores meanwhile', async () => {
    const core = fakeCore(storedTexts());
    const imported: Json = JSON.parse(JSON.stringify(await exportDocument()));
    imported.data['nox-journal-v1'].state.history.push(session({ id: 's-imported' }));
    const document = JSON.stringify(imported);

    const quiet = await planJsonImport(document);
    const reads = core.storage.get.mock.calls.length;
    await applyJsonImport(quiet);
    expect(core.storage.get.mock.calls.length).toBe(reads);
    expect(JSON.parse(core.data.get('nox-journal-v1') ?? '').state.history.map((s: Json) => s.id)).toEqual(['s1', 's2', 's-imported']);

    const raced = await planJsonImport(document);
    const journal = JSON.parse(core.data.get('nox-journal-v1') ?? '');
    journal.state.history.push(session({ id: 's-late' }));
    await storageAdapter.setItem('nox-journal-v1', JSON.stringify(journal));
    await applyJsonImport(raced);
    expect(JSON.parse(core.data.get('nox-journal-v1') ?? '').state.history.map((s: Json) => s.id)).toEqual(['s1', 's2', 's-imported', 's-late']);
  });

  it('a write the core refuses leaves every store as it was', async () => {
    const core = fakeCore(storedTexts());
    const before = new Map(core.data);
    const plan = await planJsonImport(JSON.stringify(await exportDocument()));
    core.storage.importStores.mockRejectedValueOnce('journal state has an invalid shape');
    await expect(applyJsonImport(plan)).rejects.toBe('journal state has an invalid shape');
    expect(core.data).toEqual(before);
  });
});

describe('refused JSON imports', () => {
  const mutate = (change: (data: Json) => void) => {
    const data: Json = Object.fromEntries(Object.entries(storedTexts()).map(([key, text]) => [key, JSON.parse(text)]));
    change(data);
    return { format: 'nox-local-export', version: 1, exportedAt: '2026-01-01T00:00:00Z', data };
  };
  const journal = (data: Json) => data['nox-journal-v1'].state;
  const items = (data: Json) => data['nox-loot-v1'].state.items;
  const records = (data: Json) => data['nox-knowledge-v1'].state.records;
  const waypoints = (data: Json) => data['nox-routes-v1'].state.waypoints;

  const cases: [string, unknown, string][] = [
    ['another format', { ...mutate(() => {}), format: 'other' }, 'Неподдерживаемый формат или версия экспорта'],
    ['another version', { ...mutate(() => {}), version: 2 }, 'Неподдерживаемый формат или версия экспорта'],
    ['data as a list', { ...mutate(() => {}), data: [] }, 'Неподдерживаемый формат или версия экспорта'],
    ['an extra store', mutate((d) => (d['nox-operations-v1'] = { state: {}, version: 2 })), 'Экспорт содержит неизвестное хранилище'],
    ['a store exported as unreadable', mutate((d) => (d['nox-loot-v1'] = { unreadable: true })), 'Повреждён persisted store'],
    ['history not a list', mutate((d) => (journal(d).history = {})), 'Журнал имеет неверную структуру'],
    ['501 sessions', mutate((d) => (journal(d).history = Array.from({ length: 501 }, (_, i) => session({ id: `s${i}` })))), 'Журнал имеет неверную структуру'],
    ['a session id twice', mutate((d) => journal(d).history.push(session({ id: 's2' }))), 'Сессия имеет неверную структуру'],
    ['an active session without a start', mutate((d) => delete journal(d).activeSession.startedAt), 'Сессия имеет неверную структуру'],
    ['a session without its start profile', mutate((d) => delete journal(d).history[0].profileStart), 'Профиль сессии повреждён'],
    ['a raid of 48 h and 1 s', mutate((d) => (journal(d).history[0].raids[0].durationSec = 172_801)), 'Рейд имеет неверную структуру'],
    ['a raid id in two sessions', mutate((d) => journal(d).history[1].raids.push(raid({ id: 'raid-0001' }))), 'Рейд имеет неверную структуру'],
    ['an unknown raid result', mutate((d) => (journal(d).history[0].raids[1].result = 'won')), 'Рейд имеет неверную структуру'],
    ['an encounter of 101 % confidence', mutate((d) => (journal(d).encounters[0].confidence = 101)), 'Встреча имеет неверную структуру'],
    ['a backpack of capacity 0', mutate((d) => (d['nox-loot-v1'].state.capacity = 0)), 'Инвентарь имеет неверную структуру'],
    ['an item with a member of its own', mutate((d) => (items(d)[0].owner = 'me')), 'Предмет имеет неверную структуру'],
    ['an item of an unknown source', mutate((d) => (items(d)[0].source = 'cloud')), 'Предмет имеет неверную структуру'],
    ['an item inside a missing one', mutate((d) => (items(d)[1].parentId = 'gone')), 'Неизвестный родитель предмета'],
    ['items inside each other', mutate((d) => (items(d)[0].parentId = 'bolts')), 'Цикл вложений предметов'],
    ['records as a list', mutate((d) => (d['nox-knowledge-v1'].state.records = [])), 'Прогресс заданий имеет неверную структуру'],
    ['a record of an unknown status', mutate((d) => (records(d)['quest-a'].status = 'done')), 'Запись прогресса задания повреждена'],
    ['a record key with a space', mutate((d) => (records(d)['quest a'] = records(d)['quest-a'])), 'Запись прогресса задания повреждена'],
    ['a definition hash as a number', mutate((d) => (records(d)['quest-a'].definitionHash = 5)), 'Версия задания повреждена'],
    ['objectives as a list', mutate((d) => (records(d)['quest-b'].objectives = [])), 'Прогресс целей повреждён'],
    ['an objective below zero', mutate((d) => (records(d)['quest-b'].objectives['obj-1'].current = -1)), 'Прогресс цели повреждён'],
    ['level 80', mutate((d) => (d['nox-knowledge-v1'].state.progression.level = 80)), 'Профиль прогресса повреждён'],
    ['501 favourites', mutate((d) => (d['nox-knowledge-v1'].state.planning.favorites = Array(501).fill('x'))), 'План подготовки повреждён'],
    ['a preference of its own', mutate((d) => (d['nox-preferences-v1'].state.theme = 'dark')), 'Настройки интерфейса повреждены'],
    ['quiet mode as a text', mutate((d) => (d['nox-preferences-v1'].state.quietMode = 'yes')), 'Настройки интерфейса повреждены'],
    ['a hotkey of an unknown action', mutate((d) => (d['nox-preferences-v1'].state.hotkeys.jump = 'F1')), 'Настройки интерфейса повреждены'],
    ['201 waypoints', mutate((d) => (d['nox-routes-v1'].state.waypoints = Array.from({ length: 201 }, (_, i) => waypoint(`w${i}`)))), 'Маршруты повреждены'],
    ['a waypoint off the map', mutate((d) => (waypoints(d)[0].xPercent = 101)), 'Точка маршрута повреждена'],
  ];

  it.each(cases)('%s is refused, nothing is written', async (_name, document, text) => {
    const core = fakeCore(storedTexts());
    const before = new Map(core.data);
    const refusal = await planJsonImport(JSON.stringify(document)).catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(ImportRefusal);
    expect((refusal as ImportRefusal).message).toBe(text);
    expect(core.data).toEqual(before);
    expect(core.storage.importStores).not.toHaveBeenCalled();
  });

  it('a merge that would grow the journal past 500 sessions is refused before any confirmation', async () => {
    const many = (prefix: string) => Array.from({ length: 300 }, (_, i) => session({ id: `${prefix}${i}` }));
    const core = fakeCore({ 'nox-journal-v1': JSON.stringify({ state: { activeSession: null, history: many('local-'), encounters: [] }, version: 1 }) });
    const document = { format: 'nox-local-export', version: 1, exportedAt: '', data: { 'nox-journal-v1': { state: { history: many('file-') }, version: 1 } } };
    await expect(planJsonImport(JSON.stringify(document))).rejects.toThrow('Журнал имеет неверную структуру');
    expect(core.writes).toEqual([]);
  });

  it('a file that is not JSON has no refusal text of its own: the card calls it damaged', async () => {
    const error = await planJsonImport('{"format": ').catch((e: unknown) => e);
    expect(refusalMessage(error)).toBeNull();
    expect(refusalMessage(new ImportRefusal('routes'))).toBe('Маршруты повреждены');
  });
});
