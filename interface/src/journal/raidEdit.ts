// The edit dialog's form: what the player typed, checked against the limits data import
// enforces, so that an edited journal always imports again.

import { MAX_RAID_DURATION_SEC, MAX_RAID_NUMBER, type JournalRaid, type RaidResult } from './model';
import type { JournalTextKey } from './journalText';

export const NUMBER_FIELDS = ['durationSec', 'pmcKills', 'aiKills', 'experience', 'lootValue'] as const;
export type NumberField = (typeof NUMBER_FIELDS)[number];

export interface RaidForm {
  map: string;
  result: RaidResult;
  numbers: Record<NumberField, string>;
}

export function formOf(raid: JournalRaid): RaidForm {
  return {
    map: raid.map,
    result: raid.result,
    numbers: {
      durationSec: String(raid.durationSec),
      pmcKills: String(raid.pmcKills),
      aiKills: String(raid.aiKills),
      experience: String(raid.experience),
      lootValue: String(raid.lootValue),
    },
  };
}

// Digits, optionally in groups of three split by one kind of separator: "310 000", "1,000,000",
// "1.000.000". A lone comma or dot would make a fraction of what the player meant as thousands.
const GROUPED_DIGITS = /^\d{1,3}(?<separator>[ \u00a0\u202f,.])\d{3}(?:\k<separator>\d{3})*$/;

/** A whole number typed by the player; empty counts as 0, anything else that is not digits as null. */
export function wholeNumberOf(text: string): number | null {
  const trimmed = text.trim();
  if (trimmed === '') return 0;
  if (/^\d+$/.test(trimmed)) return Number(trimmed);
  return GROUPED_DIGITS.test(trimmed) ? Number(trimmed.replace(/\D/g, '')) : null;
}

export type RaidFormCheck = { raid: JournalRaid } | { error: JournalTextKey; field?: NumberField };

export function checkRaidForm(original: JournalRaid, form: RaidForm): RaidFormCheck {
  const map = form.map.trim();
  if (map.length < 1 || map.length > 100) return { error: 'invalidMap' };
  const values = {} as Record<NumberField, number>;
  for (const field of NUMBER_FIELDS) {
    const value = wholeNumberOf(form.numbers[field]);
    if (value === null || value > MAX_RAID_NUMBER) return { error: 'invalidWhole', field };
    values[field] = value;
  }
  if (values.durationSec > MAX_RAID_DURATION_SEC) return { error: 'invalidDuration', field: 'durationSec' };
  const edited: JournalRaid = { ...original, map, result: form.result, ...values };
  const changed = edited.map !== original.map || edited.result !== original.result || NUMBER_FIELDS.some((f) => edited[f] !== original[f]);
  return { raid: changed ? { ...edited, dataQuality: 'manual' } : original };
}
