// Matches the player confirmed: a fingerprint key remembered with the item chosen for it, so the
// same picture is recognised as that item next time.

import { fingerprintKey, type PictureFingerprint } from './fingerprint';

export const LEARNING_KEY = 'nox-inventory-learning-v1';
export const MAX_LEARNED_CHOICES = 2000;
export const LEARNED_CONFIDENCE = 96;

export interface LearnedChoice {
  itemId: string;
  confirmations: number;
  /** ISO-8601 UTC time of the last confirmation. */
  updatedAt: string;
}

export type LearnedChoices = Record<string, LearnedChoice>;

interface LearningTable {
  schema: 1;
  choices: LearnedChoices;
}

type FingerprintHashes = Pick<PictureFingerprint, 'hash' | 'averageHash' | 'centerHash'>;

function isChoice(value: unknown): value is LearnedChoice {
  const choice = value as Partial<LearnedChoice> | null;
  return (
    typeof choice === 'object' && choice !== null && typeof choice.itemId === 'string' && typeof choice.confirmations === 'number' &&
    typeof choice.updatedAt === 'string'
  );
}

/** The stored choices; an unreadable table counts as empty. */
export function readLearnedChoices(storage: Storage = localStorage): LearnedChoices {
  let table: Partial<LearningTable> | null;
  try {
    table = JSON.parse(storage.getItem(LEARNING_KEY) ?? 'null') as Partial<LearningTable> | null;
  } catch {
    return {};
  }
  if (table?.schema !== 1 || typeof table.choices !== 'object' || table.choices === null) return {};
  return Object.fromEntries(Object.entries(table.choices).filter(([, choice]) => isChoice(choice)));
}

/** Remembers that the player chose `itemId` for the picture with this fingerprint. */
export function recordLearnedChoice(print: FingerprintHashes, itemId: string, now = new Date(), storage: Storage = localStorage): LearnedChoices {
  let choices = readLearnedChoices(storage);
  const key = fingerprintKey(print);
  const previous = choices[key];
  choices[key] = {
    itemId,
    confirmations: previous?.itemId === itemId ? previous.confirmations + 1 : 1,
    updatedAt: now.toISOString(),
  };
  if (Object.keys(choices).length > MAX_LEARNED_CHOICES) {
    // ISO texts of one form sort like the times they name.
    const newest = Object.entries(choices).sort(([, a], [, b]) => (a.updatedAt < b.updatedAt ? 1 : a.updatedAt > b.updatedAt ? -1 : 0));
    choices = Object.fromEntries(newest.slice(0, MAX_LEARNED_CHOICES));
  }
  try {
    storage.setItem(LEARNING_KEY, JSON.stringify({ schema: 1, choices } satisfies LearningTable));
  } catch {
    // A full local storage only costs the shortcut next time.
  }
  return choices;
}

export function learnedChoiceCount(storage: Storage = localStorage): number {
  return Object.keys(readLearnedChoices(storage)).length;
}

/**
 * Candidates with the learned item for this fingerprint moved to the front (confidence at least
 * 96); the list unchanged when nothing is learned, the item is not among them or already first.
 */
export function applyLearnedChoice<Candidate extends { itemId: string; confidence: number }>(
  choices: LearnedChoices,
  print: FingerprintHashes,
  candidates: readonly Candidate[],
): readonly Candidate[] {
  const learned = choices[fingerprintKey(print)];
  if (!learned) return candidates;
  const position = candidates.findIndex((candidate) => candidate.itemId === learned.itemId);
  if (position <= 0) return candidates;
  const chosen = candidates[position] as Candidate;
  return [
    { ...chosen, confidence: Math.max(LEARNED_CONFIDENCE, chosen.confidence) },
    ...candidates.slice(0, position),
    ...candidates.slice(position + 1),
  ];
}
