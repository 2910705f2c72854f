// The loot analysis on the overlay page: the core's inventory events run a scan, its outcome is
// drawn, logged, recorded and announced to the main window; a candidate the player picks is
// learned and the boxes redrawn.

import { createFingerprintCatalogLoader, type FingerprintCatalogLoader } from '../accounting/fingerprintCatalog';
import { fingerprintPicture } from '../accounting/fingerprint';
import type { Locale } from '../preferences/preferences';
import { recordInventoryCorrection } from '../recognition/corrections';
import { recordScan, scanRecord } from '../recognition/diagnostics';
import { loadCapturedPicture } from '../recognition/picture';
import { recognitionClient } from '../recognition/recognitionClient';
import type { RecognitionResult } from '../recognition/recognizer';
import { cropRegion } from '../recognition/segmentation';
import type { CaptureFrame } from '../shell/bridge';
import { errorText, logEvent } from '../shell/diagnostics';
import { getIpc } from '../shell/ipc';
import { createInventoryScanner, ScanError, type InventoryScanner, type ScanOutcome } from './inventoryScan';
import { analyseLoot, withChosenCandidate, type AnalysedItem, type ZoneRecognition } from './lootAnalysis';
import { useLoot } from './lootState';
import { overlayModeProfile, readOverlaySettings } from './overlaySettings';

export const ITEMS_OBSERVED_EVENT = 'nox://items-observed';

let catalogs: FingerprintCatalogLoader | null = null;
let scanner: InventoryScanner | null = null;

async function measured<T>(name: string, work: Promise<T>): Promise<T> {
  const start = performance.now();
  try {
    return await work;
  } finally {
    performance.measure(name, { start });
  }
}

function pageScanner(locale: () => Locale): InventoryScanner {
  scanner ??= createInventoryScanner({
    // Each load and recognition on the page's timeline too, for the overlay benchmark's parts.
    loadPicture: (path, url) => measured('overlay-frame-load', loadCapturedPicture(path, url)),
    loadCatalog: (onProgress) => {
      catalogs ??= createFingerprintCatalogLoader();
      return catalogs.load(readOverlaySettings().gameDataLocale, overlayModeProfile().fingerprintLimit, onProgress);
    },
    recognize: (picture, catalog) => measured('overlay-zone-recognition', recognitionClient().recognize(picture, catalog.fingerprints)),
    recognitionEnabled: () => overlayModeProfile().inventoryCv,
    locale,
    now: () => performance.now(),
  });
  return scanner;
}

function setInteractive(interactive: boolean): void {
  getIpc()?.invoke('desktop_overlay_set_interactive', { interactive }).catch(() => undefined);
}

/** Both zones' results as one, for the recognition statistics. */
function mergedResult(zones: readonly ZoneRecognition[]): RecognitionResult | null {
  const results = zones.map((zone) => zone.result).filter((result): result is RecognitionResult => result !== null);
  const [first] = results;
  if (!first) return null;
  const sum = (pick: (timing: RecognitionResult['timing']) => number) => results.reduce((total, result) => total + pick(result.timing), 0);
  return {
    ...first,
    regions: results.flatMap((result) => result.regions),
    timing: { gridMs: sum((t) => t.gridMs), matchMs: sum((t) => t.matchMs), fallbackMs: sum((t) => t.fallbackMs), totalMs: sum((t) => t.totalMs) },
  };
}

function announce(outcome: ScanOutcome): void {
  const merged = mergedResult(outcome.zones);
  if (merged) recordScan(scanRecord('overlay', merged, outcome.timing.catalogSize, new Date()));
  const { totalMs, catalogSize, regions, matched } = outcome.timing;
  logEvent('overlay_inventory_success', `total_ms=${totalMs} catalog=${catalogSize} regions=${regions} matched=${matched}`);
  if (outcome.observed.length) getIpc()?.emit(ITEMS_OBSERVED_EVENT, { items: outcome.observed }).catch(() => undefined);
}

/** A burst's frame as soon as it is written: work on it starts while the core takes the others. */
export function frameWritten(index: number, frame: CaptureFrame, sameAsFirst: boolean, locale: () => Locale): void {
  pageScanner(locale).frameWritten(index, frame, sameAsFirst);
}

export async function runLootScan(frames: readonly CaptureFrame[], locale: () => Locale): Promise<void> {
  const store = useLoot.getState();
  store.start();
  const started = performance.now();
  try {
    const outcome = await pageScanner(locale).scan(frames, store.setStep);
    // On the page's timeline, for profiling and the overlay benchmark.
    performance.measure('overlay-scan-frames', { start: started, duration: outcome.timing.loadMs });
    performance.measure('overlay-scan-recognition', { start: started + outcome.timing.loadMs, duration: outcome.timing.recognitionMs });
    store.finish(outcome.analysis, outcome.zones, outcome.catalog.updatedAt || null);
    announce(outcome);
    // The game takes the clicks again; the boxes answer to hovering only.
    setInteractive(false);
  } catch (error) {
    store.fail(error instanceof ScanError ? { key: error.key } : { message: errorText(error) });
    logEvent('overlay_inventory_failure', `${errorText(error)} ${error instanceof Error ? (error.stack ?? '') : ''}`.trim());
  }
}

/**
 * The player's choice of a candidate for a box: learned for the region's picture and sent as a
 * correction (always, even when it is the best candidate already), then the boxes redrawn.
 */
export function chooseCandidate(entry: AnalysedItem, itemId: string, locale: Locale): void {
  const { analysis, zones, redraw } = useLoot.getState();
  const zone = zones.find((candidate) => candidate.zone.name === entry.zone);
  if (!analysis || !zone?.result) return;
  const print = fingerprintPicture(cropRegion(zone.picture, entry.region, zone.result.grid));
  const best = entry.region.candidates[0];
  recordInventoryCorrection({ print, best: best ? { itemId: best.itemId, confidence: best.confidence } : null, chosenItemId: itemId }, true);
  const chosen = withChosenCandidate(zones, entry.zone, entry.regionIndex, itemId);
  redraw(analyseLoot(analysis.width, analysis.height, chosen, locale), chosen);
}
