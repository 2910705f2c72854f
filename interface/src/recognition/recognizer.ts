// Recognises a container picture: finds the grid, splits it into item regions and names each
// region's item from the fingerprint catalogue. No DOM: the same code runs in the page's worker,
// on the page and in Node.

import { fingerprintPicture } from '../accounting/fingerprint';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import type { LearnedChoices } from '../accounting/learnedMatches';
import { detectGridInLuminance, isWholePicture, luminancePicture, type Grid } from './grid';
import type { PixelPicture } from './preprocess';
import { DEFAULT_MATCH_THRESHOLD, prepareCatalog, regionStatus, scoreCandidates, type Candidate, type RegionStatus } from './scoring';
import { regionFingerprint } from './regionFingerprint';
import { cropRegion, segmentRegions, type CellRect } from './segmentation';

export interface RecognizedRegion extends CellRect {
  /** 0..100: mean cell score. */
  confidence: number;
  status: RegionStatus;
  /** Up to five, best first. */
  candidates: readonly Candidate[];
}

export interface RecognitionResult {
  grid: Grid;
  /** By row, then column. */
  regions: RecognizedRegion[];
  confidence: number;
  timing: { gridMs: number; matchMs: number; fallbackMs: number; totalMs: number };
}

export interface RecognizeOptions {
  threshold?: number;
  learned?: LearnedChoices;
  /** Milliseconds since some origin; injectable for tests. */
  now?: () => number;
}

export function recognizePicture(picture: PixelPicture, catalog: readonly ItemFingerprint[], options: RecognizeOptions = {}): RecognitionResult | null {
  const now = options.now ?? (() => performance.now());
  const started = now();
  if (!isWholePicture(picture)) return null;
  const luminance = luminancePicture(picture);
  const grid = detectGridInLuminance(luminance);
  const gridDone = now();
  if (!grid) return null;
  const segments = segmentRegions(luminance, grid);
  const prepared = prepareCatalog(catalog);
  const hasLearned = Object.keys(options.learned ?? {}).length > 0;
  const regions = segments.map((segment): RecognizedRegion => {
    // Learned matches are keyed by the fingerprint of the crop as the player saw it.
    const learnedKey = hasLearned ? fingerprintPicture(cropRegion(picture, segment, grid)) : undefined;
    const candidates = scoreCandidates(regionFingerprint(picture, segment, grid), segment.width, segment.height, prepared, options.learned, learnedKey);
    return { ...segment, status: regionStatus(candidates, options.threshold ?? DEFAULT_MATCH_THRESHOLD), candidates };
  });
  const done = now();
  const meanBest = regions.length ? regions.reduce((sum, region) => sum + (region.candidates[0]?.confidence ?? 0), 0) / regions.length : 0;
  return {
    grid,
    regions,
    confidence: Math.round(grid.confidence * 0.45 + meanBest * 0.55),
    timing: {
      gridMs: Math.round(gridDone - started),
      matchMs: Math.round(done - gridDone),
      fallbackMs: 0,
      totalMs: Math.round(done - started),
    },
  };
}
