// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { JournalState } from '../journal/model';
import { raid, session } from '../journal/testJournal';
import { ImportRefusal } from './dataTransferText';
import { applyCsvImport, CSV_COLUMNS, csvCell, parseCsv, planCsvImport, raidsCsv } from './raidCsv';
import { fakeCore } from './testCore';
import { journalState } from './testStores';

beforeEach(() => localStorage.clear());
afterEach(() => {
  delete window.nox;
});

const HEADER = CSV_COLUMNS.join(',');
const envelope = (state: JournalState) => JSON.stringify({ state, version: 1 });
const storedJournal = (core: ReturnType<typeof fakeCore>) => (JSON.parse(core.data.get('nox-journal-v1') ?? '') as { state: JournalState }).state;
const row = (fields: Partial<Record<(typeof CSV_COLUMNS)[number], string>> = {}) =>
  CSV_COLUMNS.map((column) =>
    fields[column] ??
    {
      session_id: 's1', raid_id: 'raid-0009', map: 'Factory', started_at: '2026-01-01T11:00:00.000Z', duration_sec: '600',
      result: 'killed', pmc_kills: '1', ai_kills: '2', experience: '3000', loot_value: '45000', data_quality: 'manual', killer: '',
    }[column],
  ).join(',');
const csv = (...rows: string[]) => `${[HEADER, ...rows].join('\r\n')}\r\n`;

describe('CSV export', () => {
  it('defuses formulas, quotes separators and starts with a byte-order mark', () => {
    expect(['=1+1', '-5', '@x', 'a,b', 'say "hi"', 'two\nlines', 'plain', 12, undefined].map(csvCell)).toEqual([
      "'=1+1", "'-5", "'@x", '"a,b"', '"say ""hi"""', '"two\nlines"', 'plain', '12', '',
    ]);
    const text = raidsCsv(journalState());
    const lines = text.split('\r\n');
    expect(text.startsWith(`\uFEFF${HEADER}\r\n`)).toBe(true);
    expect(text.endsWith('\r\n')).toBe(true);
    // The running session's raids first, then history in stored order.
    expect(lines.slice(1, -1).map((line) => line.split(',').slice(0, 2).join(','))).toEqual(['live,raid-live-1', 's1,raid-0001', 's1,raid-0002']);
    expect(lines[2]?.endsWith(',confirmed,Tagilla')).toBe(true);
  });

  it('without a journal, or with an empty one, the file is the header line alone', () => {
    expect(raidsCsv(null)).toBe(`${HEADER}\r\n`);
    expect(raidsCsv({ activeSession: null, history: [], encounters: [] })).toBe(`\uFEFF${HEADER}`);
  });
});

describe('CSV parsing', () => {
  it('reads quotes, commas and line breaks inside quoted fields, CR LF endings and a byte-order mark', () => {
    expect(parseCsv('\uFEFFa,b\r\n"x, ""y""","line 1\r\nline 2"\r\n,\r\n\nlast,row')).toEqual([
      ['a', 'b'],
      ['x, "y"', 'line 1\r\nline 2'],
      ['last', 'row'],
    ]);
  });

  it('refuses an unclosed quote', () => {
    expect(() => parseCsv('a,b\n"open,c\n')).toThrow('Незакрытая кавычка в CSV');
  });
});

describe('CSV import', () => {
  it('the journal\'s own export imported back changes nothing and counts every raid as an update', async () => {
    const core = fakeCore({ 'nox-journal-v1': envelope(journalState()) });
    const plan = await planCsvImport(raidsCsv(journalState()));
    expect(plan.preview).toEqual({ rows: 3, updates: 3, additions: 0 });
    await applyCsvImport(plan);
    expect(storedJournal(core)).toEqual(journalState());
  });

  it('updates raids, adds new ones in start order, the running session included, and keeps formulas as text', async () => {
    const core = fakeCore({ 'nox-journal-v1': envelope(journalState()) });
    const text = csv(
      row({ raid_id: 'raid-0002', map: ' "Shoreline" ', started_at: '2026-01-01T13:00:00Z', killer: "'=cmd()" }),
      row({ raid_id: 'raid-0000', started_at: '2026-01-01T09:00:00Z' }),
      row({ session_id: 'live', raid_id: 'raid-live-2', started_at: '2026-01-03T11:00:00Z' }),
    );
    const plan = await planCsvImport(text.replace('Shoreline', 'Shore,line'));
    expect(plan.preview).toEqual({ rows: 3, updates: 1, additions: 2 });
    expect(core.writes).toEqual([]);
    await applyCsvImport(plan);
    const journal = storedJournal(core);
    const s1 = journal.history[0];
    expect(s1?.raids.map((r) => r.id)).toEqual(['raid-0000', 'raid-0001', 'raid-0002']);
    expect(s1?.raids[2]).toEqual({
      id: 'raid-0002', map: 'Shore,line', startedAt: '2026-01-01T13:00:00.000Z', durationSec: 600, result: 'killed', pmcKills: 1,
      aiKills: 2, experience: 3000, lootValue: 45000, dataQuality: 'manual', killer: '=cmd()',
    });
    expect(journal.activeSession?.raids.map((r) => r.id)).toEqual(['raid-live-1', 'raid-live-2']);
    expect(journal.history[1]).toEqual(journalState().history[1]);
    expect(journal.encounters).toEqual(journalState().encounters);
  });

  const refusals: [string, string, string][] = [
    ['a wrong header', 'session_id,raid_id\r\n', 'Неверная схема CSV'],
    ['a header in another order', `${[...CSV_COLUMNS].reverse().join(',')}\r\n`, 'Неверная схема CSV'],
    ['a row of 11 fields', csv(row(), row({ raid_id: 'raid-0010' }).replace(/,[^,]*$/, '')), 'Строка 3: ожидалось 12 колонок'],
    ['an unknown session', csv(row({ session_id: 'gone' })), 'Строка 2: неизвестная сессия gone'],
    ['a raid id seen twice', csv(row(), row({ raid_id: 'raid-0010' }), row()), 'Строка 4: неверный или повторный raid_id'],
    ['a short raid id', csv(row({ raid_id: 'r1' })), 'Строка 2: неверный или повторный raid_id'],
    ['a raid moved to another session', csv(row({ session_id: 's2', raid_id: 'raid-0001' })), 'Строка 2: неверный или повторный raid_id'],
    ['a blank map', csv(row({ map: '  ' })), 'Строка 2: неверная карта или дата'],
    ['a date that does not parse', csv(row({ started_at: 'yesterday' })), 'Строка 2: неверная карта или дата'],
    ['an unknown result', csv(row({ result: 'won' })), 'Строка 2: неверный result или data_quality'],
    ['an unknown data quality', csv(row({ data_quality: 'guess' })), 'Строка 2: неверный result или data_quality'],
    ['a raid of a day and a second', csv(row({ duration_sec: '86401' })), 'Некорректное поле duration_sec'],
    ['101 PMC kills', csv(row({ pmc_kills: '101' })), 'Некорректное поле pmc_kills'],
    ['a fractional AI kill count', csv(row({ ai_kills: '1.5' })), 'Некорректное поле ai_kills'],
    ['negative experience', csv(row({ experience: '-1' })), 'Некорректное поле experience'],
    ['an empty loot value', csv(row({ loot_value: '' })), 'Некорректное поле loot_value'],
  ];

  it.each(refusals)('%s is refused, nothing is written', async (_name, text, message) => {
    const core = fakeCore({ 'nox-journal-v1': envelope(journalState()) });
    const refusal = await planCsvImport(text).catch((error: unknown) => error);
    expect(refusal).toBeInstanceOf(ImportRefusal);
    expect((refusal as ImportRefusal).message).toBe(message);
    expect(core.writes).toEqual([]);
  });

  it('needs a journal to put raids into', async () => {
    fakeCore();
    await expect(planCsvImport(csv(row()))).rejects.toThrow('Сначала создайте сессию в НОКС');
    fakeCore({ 'nox-journal-v1': '{"state": 5}' });
    await expect(planCsvImport(csv(row()))).rejects.toThrow('Журнал не найден');
  });

  it('a session that the rows would fill past 1000 raids is refused before any confirmation', async () => {
    const full = { activeSession: null, history: [session({ raids: Array.from({ length: 1000 }, (_, i) => raid({ id: `raid-full-${i}` })) })], encounters: [] };
    const core = fakeCore({ 'nox-journal-v1': envelope(full) });
    await expect(planCsvImport(csv(row()))).rejects.toThrow('Сессия имеет неверную структуру');
    expect(core.writes).toEqual([]);
  });
});
