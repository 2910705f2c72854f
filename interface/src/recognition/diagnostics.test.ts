// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { fingerprintKey } from '../accounting/fingerprint';
import { readLearnedChoices } from '../accounting/learnedMatches';
import type { NoxBridge } from '../shell/bridge';
import { correctionRecord, recordInventoryCorrection } from './corrections';
import { OCR_DIAGNOSTICS_KEY, readScanRecords, recordScan, scanRecord, summarizeScans, type ScanRecord } from './diagnostics';
import type { RecognitionResult } from './recognizer';

const region = (status: 'matched' | 'ambiguous' | 'unknown') => ({ column: 0, row: 0, width: 1, height: 1, confidence: 80, status, candidates: [] });
const result: RecognitionResult = {
  grid: { vertical: [0, 10, 20], horizontal: [0, 10, 20], cellWidth: 10, cellHeight: 10, columns: 2, rows: 2, confidence: 100 },
  regions: [region('matched'), region('matched'), region('ambiguous'), region('unknown')],
  confidence: 90,
  timing: { gridMs: 3, matchMs: 5, fallbackMs: 0, totalMs: 8 },
};

beforeEach(() => localStorage.clear());

describe('recognition diagnostics', () => {
  it('records a scan with its timings and region counts, newest first, at most 50', () => {
    const record = scanRecord('overlay', result, 320, new Date('2026-01-01T00:00:00Z'));
    expect(record).toEqual({
      source: 'overlay', gridMs: 3, matchMs: 5, fallbackMs: 0, totalMs: 8, catalogSize: 320,
      regions: 4, matched: 2, ambiguous: 1, unknown: 1, capturedAt: '2026-01-01T00:00:00.000Z',
    });
    for (let index = 0; index < 55; index += 1) recordScan({ ...record, totalMs: index });
    const records = readScanRecords(localStorage);
    expect(records).toHaveLength(50);
    expect(records[0]?.totalMs).toBe(54);
    expect(summarizeScans(records)).toMatchObject({ scans: 50, averageMs: Math.round((5 + 54) / 2), matchRate: 50, last: records[0] });
  });

  it('counts an unreadable list as empty and ignores a storage that refuses', () => {
    localStorage.setItem(OCR_DIAGNOSTICS_KEY, '{broken');
    expect(readScanRecords(localStorage)).toEqual([]);
    const refusing = { getItem: () => null, setItem: () => { throw new Error('quota'); } } as unknown as Storage;
    expect(() => recordScan({} as ScanRecord, refusing)).not.toThrow();
  });
});

describe('corrections by the player', () => {
  const print = { hash: 0xabcn, averageHash: 1n, centerHash: 2n, color: [] };
  const sent: unknown[] = [];
  beforeEach(() => {
    sent.length = 0;
    window.nox = { ocr: { recordCorrection: (record: unknown) => (sent.push(record), Promise.resolve(null)) } } as unknown as NoxBridge;
  });
  afterEach(() => {
    delete window.nox;
  });

  it('builds the inventory correction record', () => {
    expect(correctionRecord({ print, best: { itemId: 'old', confidence: 61 }, chosenItemId: 'new' }, 'id-1', new Date('2026-01-01T00:00:00Z'))).toEqual({
      id: 'id-1', scenario: 'inventory-item', createdAt: '2026-01-01T00:00:00.000Z', confidence: 61,
      original: { itemId: 'old', fingerprint: 'abc:1:2' }, corrected: { itemId: 'new' },
    });
    expect(correctionRecord({ print, best: null, chosenItemId: 'new' }, 'id-2', new Date())).toMatchObject({ confidence: 0, original: { itemId: null } });
  });

  it('learns every choice; the record goes for a different item, or always when asked', () => {
    recordInventoryCorrection({ print, best: { itemId: 'same', confidence: 90 }, chosenItemId: 'same' }, false);
    expect(sent).toEqual([]);
    expect(readLearnedChoices()[fingerprintKey(print)]).toMatchObject({ itemId: 'same', confirmations: 1 });
    recordInventoryCorrection({ print, best: { itemId: 'same', confidence: 90 }, chosenItemId: 'same' }, true);
    recordInventoryCorrection({ print, best: { itemId: 'same', confidence: 90 }, chosenItemId: 'other' }, false);
    expect(sent).toHaveLength(2);
    expect(readLearnedChoices()[fingerprintKey(print)]).toMatchObject({ itemId: 'other', confirmations: 1 });
  });
});
