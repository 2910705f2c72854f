// Raids as CSV: the export a spreadsheet opens, and its import back into the journal. An import
// is checked row by row, previewed, and written as one storage import of the merged journal.

import type { JournalRaid, JournalSession, JournalState } from '../journal/model';
import { isRecord } from '../shell/looseValues';
import { saveTextFile, utcDate } from '../shell/saveFile';
import { storageAdapter } from './adapter';
import { mergedRecords, writeStores } from './dataImport';
import { ImportRefusal } from './dataTransferText';
import { DATA_QUALITIES, RAID_RESULTS, type Envelope } from './importValidation';

const JOURNAL = 'nox-journal-v1';

export const CSV_COLUMNS = [
  'session_id', 'raid_id', 'map', 'started_at', 'duration_sec', 'result', 'pmc_kills', 'ai_kills', 'experience',
  'loot_value', 'data_quality', 'killer',
] as const;

const NUMBER_LIMITS = [
  ['duration_sec', 'durationSec', 86_400],
  ['pmc_kills', 'pmcKills', 100],
  ['ai_kills', 'aiKills', 500],
  ['experience', 'experience', 10_000_000],
  ['loot_value', 'lootValue', 1_000_000_000],
] as const;

const BOM = '\uFEFF';
const FORMULA_START = /^[=+\-@]/;
const RAID_ID = /^[A-Za-z0-9-]{8,80}$/;

/** A cell as a spreadsheet reads it back: formulas defused, separators quoted. */
export function csvCell(value: string | number | undefined): string {
  let text = value === undefined ? '' : String(value);
  if (FORMULA_START.test(text)) text = `'${text}`;
  return /[",\r\n]/.test(text) ? `"${text.replace(/"/g, '""')}"` : text;
}

/** Sessions whose raids are exported, the running one first. */
function sessionsOf(journal: Partial<JournalState>): JournalSession[] {
  return [...(journal.activeSession ? [journal.activeSession] : []), ...(journal.history ?? [])];
}

export function raidsCsv(journal: Partial<JournalState> | null): string {
  const header = CSV_COLUMNS.join(',');
  if (!journal) return `${header}\r\n`;
  const lines = sessionsOf(journal).flatMap((session) =>
    session.raids.map((raid) =>
      [
        session.id, raid.id, raid.map, raid.startedAt, raid.durationSec, raid.result, raid.pmcKills, raid.aiKills,
        raid.experience, raid.lootValue, raid.dataQuality, raid.killer,
      ]
        .map(csvCell)
        .join(','),
    ),
  );
  return `${BOM}${[header, ...lines].join('\r\n')}${lines.length ? '\r\n' : ''}`;
}

export const csvFileName = (now: Date): string => `nox-raids-${utcDate(now)}.csv`;

/** Saves the journal's raids; a journal that cannot be read rejects. */
export async function downloadRaidsCsv(now: Date = new Date()): Promise<void> {
  const envelope = await storedJournal();
  saveTextFile(csvFileName(now), raidsCsv(envelope ? (envelope.state as Partial<JournalState>) : null), 'text/csv;charset=utf-8');
}

/** Records of comma-separated fields; quoted fields may hold commas, quotes and line breaks. */
export function parseCsv(text: string): string[][] {
  const source = text.startsWith(BOM) ? text.slice(1) : text;
  const records: string[][] = [];
  let record: string[] = [];
  let field = '';
  let quoted = false;
  const endRecord = () => {
    record.push(field);
    if (record.some((value) => value !== '')) records.push(record);
    record = [];
    field = '';
  };
  for (let i = 0; i < source.length; i += 1) {
    const char = source[i];
    if (quoted) {
      if (char !== '"') field += char;
      else if (source[i + 1] === '"') {
        field += '"';
        i += 1;
      } else quoted = false;
    } else if (char === '"') quoted = true;
    else if (char === ',') {
      record.push(field);
      field = '';
    } else if (char === '\n') {
      if (field.endsWith('\r')) field = field.slice(0, -1);
      endRecord();
    } else field += char;
  }
  if (quoted) throw new ImportRefusal('csvQuote');
  if (field !== '' || record.length) endRecord();
  return records;
}

const unguarded = (field: string): string => (/^'[=+\-@]/.test(field) ? field.slice(1) : field);

function raidOf(fields: string[], line: number, sessions: ReadonlySet<string>, seen: Set<string>): [string, JournalRaid] {
  if (fields.length !== CSV_COLUMNS.length) throw new ImportRefusal('csvColumns', line);
  const cell = Object.fromEntries(CSV_COLUMNS.map((column, index) => [column, unguarded(fields[index] ?? '')])) as Record<
    (typeof CSV_COLUMNS)[number],
    string
  >;
  if (!sessions.has(cell.session_id)) throw new ImportRefusal('csvSession', line, cell.session_id);
  if (!RAID_ID.test(cell.raid_id) || seen.has(cell.raid_id)) throw new ImportRefusal('csvRaidId', line);
  seen.add(cell.raid_id);
  const map = cell.map.trim();
  const started = Date.parse(cell.started_at);
  if (!map || map.length > 80 || Number.isNaN(started)) throw new ImportRefusal('csvMapOrDate', line);
  const result = cell.result as JournalRaid['result'];
  const dataQuality = cell.data_quality as JournalRaid['dataQuality'];
  if (!RAID_RESULTS.includes(result) || !DATA_QUALITIES.includes(dataQuality)) throw new ImportRefusal('csvResult', line);
  const numbers: Record<string, number> = {};
  for (const [column, member, max] of NUMBER_LIMITS) {
    const value = /^\d+$/.test(cell[column]) ? Number(cell[column]) : NaN;
    if (!(value <= max)) throw new ImportRefusal('csvField', undefined, column);
    numbers[member] = value;
  }
  const raid: JournalRaid = {
    id: cell.raid_id,
    map,
    startedAt: new Date(started).toISOString(),
    durationSec: numbers.durationSec ?? 0,
    result,
    pmcKills: numbers.pmcKills ?? 0,
    aiKills: numbers.aiKills ?? 0,
    experience: numbers.experience ?? 0,
    lootValue: numbers.lootValue ?? 0,
    dataQuality,
    ...(cell.killer ? { killer: cell.killer } : {}),
  };
  return [cell.session_id, raid];
}

export interface CsvPreview {
  rows: number;
  updates: number;
  additions: number;
}

export interface CsvImportPlan {
  kind: 'csv';
  preview: CsvPreview;
  raidsBySession: Map<string, JournalRaid[]>;
}

function withRaids(session: JournalSession, raids: readonly JournalRaid[] | undefined): JournalSession {
  if (!raids) return session;
  const byId = new Map(session.raids.map((raid) => [raid.id, raid]));
  for (const raid of raids) byId.set(raid.id, raid);
  const merged = [...byId.values()].sort((a, b) => (a.startedAt < b.startedAt ? -1 : a.startedAt > b.startedAt ? 1 : 0));
  return { ...session, raids: merged };
}

/**
 * The journal with the imported raids in their sessions. Raids of the running session reach it
 * too: the preview counts them, so leaving them out would report changes that never happen.
 */
function journalWithRaids(envelope: Envelope, raidsBySession: ReadonlyMap<string, JournalRaid[]>): Record<string, string> {
  const state = envelope.state as unknown as JournalState;
  const active = state.activeSession ? withRaids(state.activeSession, raidsBySession.get(state.activeSession.id)) : null;
  const history = state.history.filter((session) => raidsBySession.has(session.id)).map((session) => withRaids(session, raidsBySession.get(session.id)));
  const local = new Map([[JOURNAL, { ...envelope, state: { ...envelope.state, activeSession: active } }]] as const);
  return mergedRecords(new Map([[JOURNAL, { ...envelope, state: { history } }]]), local);
}

/** The stored journal, null when there is none; one that cannot be read is refused. */
async function storedJournal(): Promise<Envelope | null> {
  const text = await storageAdapter.getItem(JOURNAL);
  if (typeof text !== 'string') return null;
  let envelope: unknown = null;
  try {
    envelope = JSON.parse(text);
  } catch {
    // Reported below as a journal that is not there.
  }
  if (!isRecord(envelope) || !isRecord(envelope.state) || !Array.isArray(envelope.state.history)) {
    throw new ImportRefusal('csvJournalMissing');
  }
  return envelope as Envelope;
}

async function readJournal(): Promise<Envelope> {
  const envelope = await storedJournal();
  if (!envelope) throw new ImportRefusal('csvNoJournal');
  return envelope;
}

/** Checks every row and the journal the rows would make; nothing is written. */
export async function planCsvImport(file: string | PromiseLike<string>): Promise<CsvImportPlan> {
  // The journal is read while the file is: both take long for a large journal.
  const [text, envelope] = await Promise.all([file, storedJournal()]);
  const [header, ...rows] = parseCsv(text);
  if (header?.length !== CSV_COLUMNS.length || header.some((name, index) => name !== CSV_COLUMNS[index])) {
    throw new ImportRefusal('csvSchema');
  }
  if (!envelope) throw new ImportRefusal('csvNoJournal');
  const state = envelope.state as unknown as JournalState;
  const sessions = sessionsOf(state);
  const sessionOfRaid = new Map(sessions.flatMap((session) => session.raids.map((raid) => [raid.id, session.id] as const)));
  const sessionIds = new Set(sessions.map((session) => session.id));
  const seen = new Set<string>();
  const raidsBySession = new Map<string, JournalRaid[]>();
  let updates = 0;
  rows.forEach((fields, index) => {
    const line = index + 2;
    const [sessionId, raid] = raidOf(fields, line, sessionIds, seen);
    const owner = sessionOfRaid.get(raid.id);
    // A raid moved to another session would exist twice.
    if (owner !== undefined && owner !== sessionId) throw new ImportRefusal('csvRaidId', line);
    if (owner !== undefined) updates += 1;
    raidsBySession.set(sessionId, [...(raidsBySession.get(sessionId) ?? []), raid]);
  });
  journalWithRaids(envelope, raidsBySession);
  return { kind: 'csv', preview: { rows: seen.size, updates, additions: seen.size - updates }, raidsBySession };
}

/** Applies the rows to the journal as it is now, in one import. */
export async function applyCsvImport(plan: CsvImportPlan): Promise<void> {
  await writeStores(journalWithRaids(await readJournal(), plan.raidsBySession));
}
