// The member's own position: the core reads the newest screenshot's name and projects it on the
// calibrated map; when it cannot, the screenshot's text is read locally for a position marker or
// for raw coordinates with a calibration the player keeps.
import { ACTIVE_RAID_MAP_KEY } from '../journal/gameEventAdapter';
import { convertFileSrc, getIpc } from '../shell/ipc';

export const MAP_CALIBRATIONS_KEY = 'nox-squad-map-calibrations-v1';

export interface PositionScan {
  status: string;
  reason: string | null;
  path: string | null;
  map: string | null;
  x_percent: number | null;
  y_percent: number | null;
}

export interface MapCalibration {
  map: string;
  minX: number;
  maxX: number;
  minY: number;
  maxY: number;
}

export interface ReadPosition {
  map: string;
  x: number;
  y: number;
  confidence: 90 | 100;
}

const NUMBER = String.raw`(-?\d+(?:\.\d+)?)`;
const SIGN = String.raw`\s*[=:]\s*`;
const MARKER = new RegExp(
  String.raw`NOX\s*POS\s*MAP${SIGN}([A-Za-z0-9 _-]{2,40}?)\s*X%${SIGN}${NUMBER}\s*Y%${SIGN}${NUMBER}`,
  'i',
);
const RAW_X = new RegExp(String.raw`\b(?:X|LON)${SIGN}${NUMBER}`, 'i');
const RAW_Y = new RegExp(String.raw`\b(?:Y|LAT)${SIGN}${NUMBER}`, 'i');
const MAP_NAME = new RegExp(String.raw`\b(?:MAP|LOCATION)${SIGN}([A-Za-z0-9 _-]{2,40})`, 'i');

const inPercent = (value: number) => value >= 0 && value <= 100;

/** A position read from a screenshot's recognised text, or null. */
export function readPosition(text: string, calibrations: readonly MapCalibration[]): ReadPosition | null {
  const normal = text.replace(/[,;]/g, '.').replace(/\s+/g, ' ');
  const marker = MARKER.exec(normal);
  if (marker) {
    const [, map = '', xText, yText] = marker;
    const x = Number(xText);
    const y = Number(yText);
    return inPercent(x) && inPercent(y) ? { map: map.trim(), x, y, confidence: 100 } : null;
  }
  const rawX = RAW_X.exec(normal);
  const rawY = RAW_Y.exec(normal);
  const named = MAP_NAME.exec(normal)?.[1]?.toLowerCase();
  if (!rawX || !rawY || !named) return null;
  const calibration = calibrations.find((entry) => named.includes(entry.map.toLowerCase()));
  if (!calibration) return null;
  const { minX, maxX, minY, maxY } = calibration;
  if (!(maxX - minX > 0) || !(maxY - minY > 0)) return null;
  const x = ((Number(rawX[1]) - minX) / (maxX - minX)) * 100;
  const y = ((Number(rawY[1]) - minY) / (maxY - minY)) * 100;
  return inPercent(x) && inPercent(y) ? { map: calibration.map, x, y, confidence: 90 } : null;
}

export function storedCalibrations(): MapCalibration[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(MAP_CALIBRATIONS_KEY) ?? '[]');
    if (!Array.isArray(value)) return [];
    return value.filter((entry): entry is MapCalibration => {
      if (typeof entry !== 'object' || entry === null) return false;
      const { map, minX, maxX, minY, maxY } = entry as Record<string, unknown>;
      return typeof map === 'string' && [minX, maxX, minY, maxY].every((n) => typeof n === 'number' && Number.isFinite(n));
    });
  } catch {
    return [];
  }
}

function scanOf(value: unknown): PositionScan {
  const record = (typeof value === 'object' && value !== null ? value : {}) as Record<string, unknown>;
  const text = (key: string) => (typeof record[key] === 'string' ? (record[key] as string) : null);
  const number = (key: string) => (typeof record[key] === 'number' && Number.isFinite(record[key]) ? (record[key] as number) : null);
  return { status: text('status') ?? 'failed', reason: text('reason'), path: text('path'), map: text('map'), x_percent: number('x_percent'), y_percent: number('y_percent') };
}

export type PositionOutcome =
  | { kind: 'sent'; map: string; x: number; y: number }
  | { kind: 'not_confirmed'; reason: string }
  | { kind: 'unavailable' };

/**
 * Scans the newest screenshot (the OCR fallback when the name holds no position) and answers
 * the position to share. `recognize` reads a screenshot's text.
 */
export async function scanOwnPosition(recognize: (path: string) => Promise<string>): Promise<PositionOutcome> {
  const ipc = getIpc();
  if (!ipc) return { kind: 'not_confirmed', reason: 'desktop_only' };
  let scan: PositionScan;
  try {
    const map = sessionStorage.getItem(ACTIVE_RAID_MAP_KEY)?.trim() || null;
    scan = scanOf(await ipc.invoke('squad_scan_latest_screenshot', map ? { map } : {}));
  } catch {
    return { kind: 'unavailable' };
  }
  if (scan.status !== 'parsed' && scan.path) {
    try {
      const found = readPosition(await recognize(scan.path), storedCalibrations());
      scan = found
        ? { ...scan, status: 'parsed', reason: 'validated_local_ocr', map: found.map, x_percent: found.x, y_percent: found.y }
        : { ...scan, reason: 'ocr_coordinates_not_confirmed' };
    } catch {
      scan = { ...scan, reason: 'ocr_coordinates_not_confirmed' };
    }
  }
  if (scan.status === 'parsed' && scan.map && scan.x_percent !== null && scan.y_percent !== null) {
    return { kind: 'sent', map: scan.map, x: scan.x_percent, y: scan.y_percent };
  }
  return { kind: 'not_confirmed', reason: scan.reason ?? 'coordinates_not_confirmed' };
}

/** Reads a screenshot's text through the page's OCR service. */
export async function recognizeScreenshot(path: string): Promise<string> {
  const { recognizeText } = await import('../recognition/ocr');
  const image = new Image();
  image.src = convertFileSrc(path);
  await image.decode();
  return recognizeText(image);
}
