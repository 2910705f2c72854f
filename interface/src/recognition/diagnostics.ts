// The recognition statistics that scans leave in local storage: recorded after each scan, read
// by the settings view.

import type { RecognitionResult } from './recognizer';

export { learnedChoiceCount as learnedMatchCount } from '../accounting/learnedMatches';

export const OCR_DIAGNOSTICS_KEY = 'nox-ocr-diagnostics-v1';

export const MAX_SCAN_RECORDS = 50;

export interface ScanRecord {
  source: 'overlay' | 'panel';
  totalMs: number;
  gridMs: number;
  matchMs: number;
  fallbackMs: number;
  catalogSize: number;
  regions: number;
  matched: number;
  ambiguous: number;
  unknown: number;
  capturedAt: string;
}

type SummarizedFields = Pick<ScanRecord, 'totalMs' | 'regions' | 'matched'>;

export interface ScanSummary<Record extends SummarizedFields = ScanRecord> {
  scans: number;
  averageMs: number;
  matchRate: number;
  last: Record | null;
}

function readJson(storage: Storage, key: string): unknown {
  try {
    const text = storage.getItem(key);
    return text === null ? null : JSON.parse(text);
  } catch {
    return null;
  }
}

const numberOr0 = (value: unknown) => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Newest first; an unreadable list counts as empty. */
export function readScanRecords(storage: Storage): ScanRecord[] {
  const list = readJson(storage, OCR_DIAGNOSTICS_KEY);
  if (!Array.isArray(list)) return [];
  return list
    .filter((item): item is Record<string, unknown> => typeof item === 'object' && item !== null)
    .map((item) => ({
      source: item.source === 'overlay' ? 'overlay' : 'panel',
      totalMs: numberOr0(item.totalMs),
      gridMs: numberOr0(item.gridMs),
      matchMs: numberOr0(item.matchMs),
      fallbackMs: numberOr0(item.fallbackMs),
      catalogSize: numberOr0(item.catalogSize),
      regions: numberOr0(item.regions),
      matched: numberOr0(item.matched),
      ambiguous: numberOr0(item.ambiguous),
      unknown: numberOr0(item.unknown),
      capturedAt: typeof item.capturedAt === 'string' ? item.capturedAt : '',
    }));
}

/** The record of one scan's result. */
export function scanRecord(source: ScanRecord['source'], result: RecognitionResult, catalogSize: number, capturedAt: Date): ScanRecord {
  const count = (status: string) => result.regions.filter((region) => region.status === status).length;
  return {
    source,
    ...result.timing,
    catalogSize,
    regions: result.regions.length,
    matched: count('matched'),
    ambiguous: count('ambiguous'),
    unknown: count('unknown'),
    capturedAt: capturedAt.toISOString(),
  };
}

/** Puts the record first and keeps the newest 50; a storage that refuses is ignored. */
export function recordScan(record: ScanRecord, storage: Storage = localStorage): void {
  try {
    storage.setItem(OCR_DIAGNOSTICS_KEY, JSON.stringify([record, ...readScanRecords(storage)].slice(0, MAX_SCAN_RECORDS)));
  } catch {
    // Diagnostics never stand in a scan's way.
  }
}

export function summarizeScans<Record extends SummarizedFields>(records: readonly Record[]): ScanSummary<Record> {
  const sum = (pick: (record: Record) => number) => records.reduce((total, record) => total + pick(record), 0);
  return {
    scans: records.length,
    averageMs: records.length ? Math.round(sum((r) => r.totalMs) / records.length) : 0,
    matchRate: Math.round((100 * sum((r) => r.matched)) / Math.max(1, sum((r) => r.regions))),
    last: records[0] ?? null,
  };
}
