// One scan of the loot screen from frames to analysis: the frames loaded and combined, the
// catalogue loaded, both zones recognised, the analysis laid out, logged and announced. The
// first frame of a burst is recognised while the core still takes the others; its result is
// kept when the combined picture turns out to be the same.

import type { FingerprintCatalog } from '../accounting/itemFingerprint';
import type { Locale } from '../preferences/preferences';
import type { PixelPicture } from '../recognition/preprocess';
import type { RecognitionResult } from '../recognition/recognizer';
import type { CaptureFrame } from '../shell/bridge';
import { analyseLoot, observedItems, type LootAnalysis, type ObservedItem, type ZoneRecognition } from './lootAnalysis';
import { cutZone, lootZones, wholeZone } from './lootZones';
import { combineFrames, frameUrl, samePixels } from './scanFrames';

export type ScanStep = { step: 'frame' } | { step: 'catalog'; percent: number } | { step: 'grid' };

export const RECOGNITION_OFF = 'recognitionOff';
export const NO_GRID = 'noGrid';

/** A failure whose text the page shows in the interface language. */
export class ScanError extends Error {
  constructor(readonly key: typeof RECOGNITION_OFF | typeof NO_GRID) {
    super(key);
    this.name = 'ScanError';
  }
}

export interface ScanSources {
  /** A frame's picture: its file at `path`, served at `url` (which differs on every load). */
  loadPicture(path: string, url: string): Promise<PixelPicture>;
  loadCatalog(onProgress: (done: number, total: number) => void): Promise<FingerprintCatalog>;
  recognize(picture: PixelPicture, catalog: FingerprintCatalog): Promise<RecognitionResult | null>;
  recognitionEnabled(): boolean;
  locale(): Locale;
  now(): number;
}

export interface ScanOutcome {
  analysis: LootAnalysis;
  zones: ZoneRecognition[];
  catalog: FingerprintCatalog;
  observed: ObservedItem[];
  /** Milliseconds of the scan (frames loaded and combined, then recognition and layout) and its counts. */
  timing: { totalMs: number; loadMs: number; recognitionMs: number; regions: number; matched: number; catalogSize: number };
}

interface Recognised {
  picture: PixelPicture;
  zones: ZoneRecognition[];
}

async function recogniseZones(picture: PixelPicture, catalog: FingerprintCatalog, sources: ScanSources): Promise<ZoneRecognition[] | null> {
  const zones = await Promise.all(
    lootZones(picture).map(async (zone) => {
      const part = cutZone(picture, zone);
      return { zone, picture: part, result: await sources.recognize(part, catalog) };
    }),
  );
  if (zones.some((entry) => entry.result)) return zones;
  const whole = wholeZone(picture, 'inventory');
  const result = await sources.recognize(picture, catalog);
  return result ? [{ zone: whole, picture, result }] : null;
}

export interface InventoryScanner {
  /**
   * A burst's frame, written while the later ones are taken: the first is recognised, each later
   * one decoded unless the core found it the same as the first.
   */
  frameWritten(index: number, frame: CaptureFrame, sameAsFirst?: boolean): void;
  scan(frames: readonly CaptureFrame[], onStep: (step: ScanStep) => void): Promise<ScanOutcome>;
}

export function createInventoryScanner(sources: ScanSources): InventoryScanner {
  let loads = 0;
  let early: { path: string; work: Promise<Recognised | null> } | null = null;
  // The burst's later frames, decoding since they were written; a new burst starts afresh.
  let decoding = new Map<string, Promise<PixelPicture>>();
  // Later frames that repeat the first one's pixels: never loaded.
  let repeats = new Set<string>();
  const load = (frame: CaptureFrame) => {
    loads += 1;
    return sources.loadPicture(frame.path, frameUrl(frame, loads));
  };
  const catalogFor = (onStep: (step: ScanStep) => void) =>
    sources.loadCatalog((done, total) => onStep({ step: 'catalog', percent: total > 0 ? Math.round((done / total) * 100) : 0 }));

  return {
    frameWritten(index, frame, sameAsFirst = false) {
      if (index > 0 && sameAsFirst) {
        repeats.add(frame.path);
        return;
      }
      if (index > 0) {
        const picture = load(frame);
        // A failed load is tried again by the scan.
        picture.catch(() => decoding.delete(frame.path));
        decoding.set(frame.path, picture);
        return;
      }
      decoding = new Map();
      repeats = new Set();
      const work = (async (): Promise<Recognised | null> => {
        if (!sources.recognitionEnabled()) return null;
        const picture = await load(frame);
        const catalog = await catalogFor(() => undefined);
        const zones = await recogniseZones(picture, catalog, sources);
        return zones && { picture, zones };
      })();
      // A failure here only means the scan recognises the combined picture itself.
      early = { path: frame.path, work: work.catch(() => null) };
    },

    async scan(frames, onStep) {
      const started = sources.now();
      const head = early?.path === frames[0]?.path ? early : null;
      const decoded = decoding;
      const repeated = repeats;
      early = null;
      decoding = new Map();
      repeats = new Set();
      onStep({ step: 'frame' });
      const [firstFrame] = frames;
      if (!firstFrame) throw new Error('no frames');
      const headResult = head ? await head.work : null;
      const first = headResult ? Promise.resolve(headResult.picture) : load(firstFrame);
      const pictures = await Promise.all(
        frames.map((frame, index) => {
          if (index === 0 || repeated.has(frame.path)) return first;
          return decoded.get(frame.path)?.catch(() => load(frame)) ?? load(frame);
        }),
      );
      const picture = combineFrames(pictures);
      const loaded = sources.now();
      if (!sources.recognitionEnabled()) throw new ScanError(RECOGNITION_OFF);
      const catalog = await catalogFor(onStep);
      onStep({ step: 'grid' });
      const zones = headResult && samePixels(picture, headResult.picture) ? headResult.zones : await recogniseZones(picture, catalog, sources);
      if (!zones) throw new ScanError(NO_GRID);
      const analysis = analyseLoot(picture.width, picture.height, zones, sources.locale());
      const done = sources.now();
      return {
        analysis,
        zones,
        catalog,
        observed: observedItems(analysis),
        timing: {
          totalMs: Math.round(done - started),
          loadMs: Math.round(loaded - started),
          recognitionMs: Math.round(done - loaded),
          regions: analysis.items.length,
          matched: analysis.matched,
          catalogSize: catalog.fingerprints.length,
        },
      };
    },
  };
}
