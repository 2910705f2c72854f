// How sure a parser is of each field of a draft, and which fields the player should check.

import type { ScreenReason } from './screenText';

/** Below this a field needs the player's confirmation. */
export const CONFIRMATION_THRESHOLD = 75;

export interface FieldQuality {
  /** 0..100, rounded. */
  confidence: number;
  /** Shown when the field needs checking. */
  reason: ScreenReason;
  requiresConfirmation: boolean;
}

export interface DraftQuality<Field extends string = string> {
  fields: Partial<Record<Field, FieldQuality>>;
  /** The reasons of the fields that need confirmation, in field order. */
  reasons: ScreenReason[];
  requiresConfirmation: boolean;
}

/** Quality of a draft from its fields in order: name, confidence, reason. */
export function draftQuality<Field extends string>(fields: readonly (readonly [Field, number, ScreenReason])[]): DraftQuality<Field> {
  const quality: DraftQuality<Field> = { fields: {}, reasons: [], requiresConfirmation: false };
  for (const [name, value, reason] of fields) {
    const confidence = Math.round(value);
    const requiresConfirmation = confidence < CONFIRMATION_THRESHOLD;
    quality.fields[name] = { confidence, reason, requiresConfirmation };
    if (requiresConfirmation) quality.reasons.push(reason);
  }
  quality.requiresConfirmation = quality.reasons.length > 0;
  return quality;
}

/** round(100 × true ÷ all) over the checks of a parser. */
export function shareOfChecks(checks: readonly boolean[]): number {
  return Math.round((100 * checks.filter(Boolean).length) / checks.length);
}
