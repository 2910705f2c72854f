// The support bundle: what a helper needs to see how the app runs here, and nothing the player
// wrote, owns or signs in with. It is built from fixed members and recognition figures only,
// never from a store's contents.

import { OCR_DIAGNOSTICS_KEY } from '../recognition/diagnostics';
import { nox } from '../shell/bridge';
import { isRecord } from '../shell/looseValues';
import { saveTextFile } from '../shell/saveFile';

export const DESKTOP_RUNTIME = 'standalone-desktop (GTK/WebKitGTK)';

export interface OcrSummary {
  scans: number;
  averageMs?: number;
  regions?: number;
  matched?: number;
  unknown?: number;
  catalogSize?: number;
}

export interface SupportBundle {
  format: 'nox-support-bundle';
  version: 1;
  generatedAt: string;
  runtime: string;
  build: '0.2.0';
  locale: string;
  userAgent: string;
  containsPersonalData: false;
  ocr: OcrSummary;
}

const figure = (value: unknown): number => (typeof value === 'number' && Number.isFinite(value) ? value : 0);

/** Sums over the recorded scans (newest first); a record that cannot be parsed counts no scans. */
export function summarizeOcr(text: string | null): OcrSummary {
  let scans: unknown;
  try {
    scans = text === null ? [] : JSON.parse(text);
  } catch {
    return { scans: 0 };
  }
  if (!Array.isArray(scans)) return { scans: 0 };
  const records = scans.filter(isRecord);
  const sum = (name: string) => records.reduce((total, record) => total + figure(record[name]), 0);
  return {
    scans: records.length,
    averageMs: records.length ? Math.round(sum('totalMs') / records.length) : 0,
    regions: sum('regions'),
    matched: sum('matched'),
    unknown: sum('unknown'),
    catalogSize: figure(records[0]?.catalogSize),
  };
}

export function supportBundle(now: Date = new Date()): SupportBundle {
  return {
    format: 'nox-support-bundle',
    version: 1,
    generatedAt: now.toISOString(),
    runtime: nox() ? DESKTOP_RUNTIME : 'browser',
    build: '0.2.0',
    locale: navigator.language,
    userAgent: navigator.userAgent,
    containsPersonalData: false,
    ocr: summarizeOcr(localStorage.getItem(OCR_DIAGNOSTICS_KEY)),
  };
}

export function downloadSupportBundle(now: Date = new Date()): void {
  saveTextFile(`nox-support-${now.getTime()}.json`, JSON.stringify(supportBundle(now), null, 2), 'application/json');
}
