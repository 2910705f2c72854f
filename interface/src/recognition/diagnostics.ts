// Reads the recognition statistics that scans leave in local storage.

export { learnedChoiceCount as learnedMatchCount } from '../accounting/learnedMatches';

export const OCR_DIAGNOSTICS_KEY = 'nox-ocr-diagnostics-v1';

export interface ScanRecord {
  totalMs: number;
  catalogSize: number;
  regions: number;
  matched: number;
  unknown: number;
}

export interface ScanSummary {
  scans: number;
  averageMs: number;
  matchRate: number;
  last: ScanRecord | null;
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
      totalMs: numberOr0(item.totalMs),
      catalogSize: numberOr0(item.catalogSize),
      regions: numberOr0(item.regions),
      matched: numberOr0(item.matched),
      unknown: numberOr0(item.unknown),
    }));
}

export function summarizeScans(records: readonly ScanRecord[]): ScanSummary {
  const sum = (pick: (record: ScanRecord) => number) => records.reduce((total, record) => total + pick(record), 0);
  return {
    scans: records.length,
    averageMs: records.length ? Math.round(sum((r) => r.totalMs) / records.length) : 0,
    matchRate: Math.round((100 * sum((r) => r.matched)) / Math.max(1, sum((r) => r.regions))),
    last: records[0] ?? null,
  };
}
