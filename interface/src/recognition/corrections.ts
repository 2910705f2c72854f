// What a player's choice of a candidate teaches: the learned match for the region's picture and an
// inventory correction record in the core.

import { fingerprintKey, type PictureFingerprint } from '../accounting/fingerprint';
import { recordLearnedChoice } from '../accounting/learnedMatches';
import { nox, type JsonRecord } from '../shell/bridge';
import type { Candidate } from './scoring';

export interface InventoryCorrection {
  /** The fingerprint of the region's crop. */
  print: PictureFingerprint;
  /** The region's best candidate before the choice. */
  best: Pick<Candidate, 'itemId' | 'confidence'> | null;
  chosenItemId: string;
}

export function correctionRecord({ print, best, chosenItemId }: InventoryCorrection, id: string, now: Date): JsonRecord {
  return {
    id,
    scenario: 'inventory-item',
    createdAt: now.toISOString(),
    confidence: best?.confidence ?? 0,
    original: { itemId: best?.itemId ?? null, fingerprint: fingerprintKey(print) },
    corrected: { itemId: chosenItemId },
  };
}

/**
 * Records the choice as a learned match and sends the correction record; `always` sends it even
 * when the choice is the best candidate already (the overlay does, the recognition window not).
 */
export function recordInventoryCorrection(correction: InventoryCorrection, always: boolean): void {
  recordLearnedChoice(correction.print, correction.chosenItemId);
  if (!always && correction.best?.itemId === correction.chosenItemId) return;
  const send = nox()?.ocr?.recordCorrection;
  if (!send) return;
  // The correction only improves later statistics; a failure costs nothing now.
  send(correctionRecord(correction, crypto.randomUUID(), new Date())).catch(() => {});
}
