// The backpack tab's review: which candidate the player chose for each region, the caption
// signals read for the chosen ones, and what "Add" writes to the backpack and the snapshots.

import type { StashObservation } from '../accounting/inventoryAccounting';
import type { LootItem } from '../accounting/lootItem';
import { mergeSignals, type CaptionSignals } from './captionParser';
import type { RecognitionResult } from './recognizer';
import type { Candidate } from './scoring';

export type ReviewContainer = 'backpack' | 'secure' | 'stash';
export const REVIEW_CONTAINERS: readonly ReviewContainer[] = ['backpack', 'secure', 'stash'];

export interface BackpackReview {
  result: RecognitionResult;
  /** Region index to the chosen candidate. */
  choices: Record<number, Candidate>;
  /** Region index to the signals read from its caption. */
  signals: Record<number, CaptionSignals>;
  /** Region index to whether the player confirmed the caption's signals. */
  confirmed: Record<number, boolean>;
  container: ReviewContainer;
}

/** A fresh review: every matched region has its best candidate chosen. */
export function startReview(result: RecognitionResult): BackpackReview {
  const choices: Record<number, Candidate> = {};
  result.regions.forEach((region, index) => {
    const best = region.candidates[0];
    if (region.status === 'matched' && best) choices[index] = best;
  });
  return { result, choices, signals: {}, confirmed: {}, container: 'backpack' };
}

export function chosenRegions(review: BackpackReview): number[] {
  return review.result.regions.flatMap((_, index) => (review.choices[index] ? [index] : []));
}

/** The chosen regions whose captions are read, in region order, at most `limit` of them. */
export function regionsToRead(review: BackpackReview, limit: number): number[] {
  return chosenRegions(review).slice(0, Math.max(0, limit));
}

export interface BackpackAddition {
  gridWidth: number;
  capacity: number;
  items: LootItem[];
  observations: StashObservation[];
}

/** What "Add" writes: the grid's size, one backpack item and one observation per chosen region. */
export function backpackAddition(review: BackpackReview, uuid: () => string, now: number): BackpackAddition {
  const { grid } = review.result;
  const observedAt = new Date(now).toISOString();
  const items: LootItem[] = [];
  const observations: StashObservation[] = [];
  for (const index of chosenRegions(review)) {
    const candidate = review.choices[index];
    if (!candidate) continue;
    const signals = review.confirmed[index] ? review.signals[index] : undefined;
    const item: LootItem = {
      id: uuid(),
      itemId: candidate.itemId,
      name: candidate.name,
      width: candidate.width,
      height: candidate.height,
      value: candidate.value,
      source: 'ocr',
      ...(candidate.fleaPrice === undefined ? {} : { fleaPrice: candidate.fleaPrice }),
      ...(candidate.traderPrice === undefined ? {} : { traderPrice: candidate.traderPrice }),
      ...(candidate.traderName === undefined ? {} : { traderName: candidate.traderName }),
    };
    items.push(signals ? mergeSignals(item, signals) : item);
    observations.push({
      key: `manual:${review.container}:${index}:${candidate.itemId}`,
      itemId: candidate.itemId,
      name: candidate.name,
      count: signals?.stackCount ?? 1,
      foundInRaid: signals ? signals.foundInRaid === true : null,
      container: review.container,
      confidence: candidate.confidence,
      observedAt,
    });
  }
  return { gridWidth: grid.columns, capacity: grid.columns * grid.rows, items, observations };
}
