// Stash synchronisation: while it runs, a frame of the stash is captured every 750 ms, the item
// under the cursor is recognised and each distinct stash cell becomes one observation; the next
// toggle replaces the recorded stash with what was collected.

import { fingerprintKey, fingerprintPicture } from '../accounting/fingerprint';
import type { FingerprintCatalog } from '../accounting/itemFingerprint';
import type { AccountingState } from '../accounting/accountingStore';
import { parseCaption } from './captionParser';
import type { PixelPicture } from './preprocess';
import { cropRegion, regionAt } from './segmentation';
import { CAPTURE_UNAVAILABLE, NOTHING_CONFIRMED, UNAVAILABLE_IN_LITE } from './stashSyncFailures';
import type { RecognitionResult, RecognizedRegion } from './recognizer';

export const STASH_FRAME_MS = 750;
export const CURSOR_CELL_PIXELS = 12;
export const FRAME_SLOTS = 3;

export type StashSyncState = { status: 'started' } | { status: 'stopped'; items: number } | { status: 'error'; message: string };

export interface CapturedFrame {
  /** The frame's file in the capture folder. */
  path: string;
  url: string;
  width: number;
  height: number;
}

/** What a synchronisation needs from the page; the bridge members are absent outside the desktop app. */
export interface StashSyncDependencies {
  cursorPosition?: () => Promise<{ x: number; y: number }>;
  captureFrame?: (slot: number) => Promise<CapturedFrame>;
  /** Loads the frame at `path`, served at `url` where the page cannot read the file itself. */
  loadPicture(path: string, url: string): Promise<PixelPicture>;
  /** The catalogue with the performance mode's limit. */
  loadCatalog(): Promise<FingerprintCatalog>;
  recognize(picture: PixelPicture, catalog: FingerprintCatalog): Promise<RecognitionResult | null>;
  recognizeText(picture: PixelPicture): Promise<string>;
  accounting(): AccountingState;
  recognitionEnabled(): boolean;
  dispatch(state: StashSyncState): void;
  log(event: string, detail: string): void;
  now(): number;
  setInterval(run: () => void, ms: number): unknown;
  clearInterval(timer: unknown): void;
}

/** 32-bit FNV-1a over UTF-16 code units, lower-case hexadecimal. */
export function fnv1a(text: string): string {
  let hash = 2166136261;
  for (let index = 0; index < text.length; index += 1) {
    hash ^= text.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16);
}

/** Identifies a stash page by what its matched regions show and where. */
export function pageKey(regions: readonly RecognizedRegion[]): string {
  const parts = regions
    .filter((region) => region.status === 'matched' && region.candidates[0])
    .map((region) => `${region.column}:${region.row}:${region.width}:${region.height}:${region.candidates[0]?.itemId ?? ''}`)
    .sort();
  return fnv1a(parts.join('|'));
}

export const cursorCellKey = (x: number, y: number) => `${Math.floor(x / CURSOR_CELL_PIXELS)}:${Math.floor(y / CURSOR_CELL_PIXELS)}`;

export interface StashSync {
  toggle(): Promise<void>;
  running(): boolean;
  /** One frame now, as the timer runs it; resolves when it is done. */
  frame(): Promise<void>;
}

export function createStashSync(deps: StashSyncDependencies): StashSync {
  let timer: unknown = null;
  let lastCell: string | null = null;
  let frameCounter = 0;
  let frameRunning: Promise<void> | null = null;

  async function captionOf(crop: PixelPicture): Promise<{ count: number; foundInRaid: true | null }> {
    try {
      const caption = parseCaption(await deps.recognizeText(crop));
      return { count: caption.stackCount ?? 1, foundInRaid: caption.foundInRaid ?? null };
    } catch {
      return { count: 1, foundInRaid: null };
    }
  }

  async function runFrame(): Promise<void> {
    const accounting = deps.accounting();
    if (!deps.cursorPosition || !deps.captureFrame) throw new Error(CAPTURE_UNAVAILABLE);
    const cursor = await deps.cursorPosition();
    const cell = cursorCellKey(cursor.x, cursor.y);
    if (cell === lastCell) {
      accounting.noteFrame(true);
      return;
    }
    lastCell = cell;
    const slot = frameCounter % FRAME_SLOTS;
    frameCounter += 1;
    const frame = await deps.captureFrame(slot);
    const separator = frame.url.includes('?') ? '&' : '?';
    // The slots are written over: a fetched frame's URL changes each time so no cached copy answers.
    const picture = await deps.loadPicture(frame.path, `${frame.url}${separator}t=${deps.now()}`);
    const catalog = await deps.loadCatalog();
    const result = await deps.recognize(picture, catalog);
    if (!result) {
      accounting.noteFrame(true);
      return;
    }
    const x = cursor.x * (picture.width / Math.max(1, frame.width));
    const y = cursor.y * (picture.height / Math.max(1, frame.height));
    const region = regionAt(result.grid, result.regions, x, y);
    const best = region?.candidates[0];
    if (!region || region.status !== 'matched' || !best) {
      accounting.noteFrame(false);
      return;
    }
    const crop = cropRegion(picture, region, result.grid);
    const page = pageKey(result.regions);
    const visualKey = fingerprintKey(fingerprintPicture(crop));
    const key = `${page}:${region.column}:${region.row}:${visualKey}`;
    if (deps.accounting().sync?.observations[key]) {
      accounting.noteFrame(true);
      return;
    }
    accounting.noteFrame(false);
    const caption = await captionOf(crop);
    deps.accounting().observeStashItem({
      key,
      itemId: best.itemId,
      name: best.name,
      count: caption.count,
      foundInRaid: caption.foundInRaid,
      container: 'stash',
      confidence: best.confidence,
      observedAt: new Date(deps.now()).toISOString(),
      pageKey: page,
      column: region.column,
      row: region.row,
      visualKey,
    });
  }

  function frame(): Promise<void> {
    if (frameRunning || !deps.accounting().sync) return frameRunning ?? Promise.resolve();
    frameRunning = runFrame()
      .catch((error: unknown) => deps.log('stash_sync_frame_failure', error instanceof Error ? error.message : String(error)))
      .finally(() => {
        frameRunning = null;
      });
    return frameRunning;
  }

  async function stop(): Promise<void> {
    deps.clearInterval(timer);
    timer = null;
    try {
      const snapshot = await deps.accounting().finishStashSync();
      if (snapshot) deps.dispatch({ status: 'stopped', items: snapshot.items.reduce((sum, item) => sum + item.count, 0) });
      else deps.dispatch({ status: 'error', message: NOTHING_CONFIRMED });
    } catch (error) {
      deps.dispatch({ status: 'error', message: error instanceof Error ? error.message : String(error) });
    }
  }

  return {
    async toggle() {
      if (timer !== null || deps.accounting().sync) {
        await stop();
        return;
      }
      if (!deps.recognitionEnabled()) {
        deps.dispatch({ status: 'error', message: UNAVAILABLE_IN_LITE });
        return;
      }
      deps.accounting().beginStashSync();
      lastCell = null;
      deps.dispatch({ status: 'started' });
      void frame();
      timer = deps.setInterval(() => void frame(), STASH_FRAME_MS);
    },
    running: () => timer !== null,
    frame,
  };
}
