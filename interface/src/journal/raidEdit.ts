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

/** Empty, non-numeric and negative entries count as 0. */
export function numberOf(text: string): number {
  const value = text.trim() === '' ? 0 : Number(text.replace(',', '.'));
  return Number.isFinite(value) ? Math.max(0, value) : 0;
}

export type RaidFormCheck = { raid: JournalRaid } | { error: JournalTextKey };

export function checkRaidForm(original: JournalRaid, form: RaidForm): RaidFormCheck {
  const map = form.map.trim();
  if (map.length < 1 || map.length > 100) return { error: 'invalidMap' };
  const values = {} as Record<NumberField, number>;
  for (const field of NUMBER_FIELDS) {
    const value = numberOf(form.numbers[field]);
    if (!Number.isInteger(value) || value > MAX_RAID_NUMBER) return { error: 'invalidWhole' };
    values[field] = value;
  }
  if (values.durationSec > MAX_RAID_DURATION_SEC) return { error: 'invalidDuration' };
  const edited: JournalRaid = { ...original, map, result: form.result, ...values };
  const changed = edited.map !== original.map || edited.result !== original.result || NUMBER_FIELDS.some((f) => edited[f] !== original[f]);
  return { raid: changed ? { ...edited, dataQuality: 'manual' } : original };
}
