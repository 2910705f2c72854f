// What "Add to journal" and "Add to dossier" write: the raid or the encounter, and a correction
// record only when the player changed what recognition read.

import type { Encounter, JournalRaid } from '../journal/model';
import type { JsonRecord } from '../shell/bridge';
import type { EncounterDraft } from './encounterParsers';
import type { RaidDraft } from './raidSummaryParser';

export interface SavingEnvironment {
  now(): number;
  uuid(): string;
  /** Starts a session when none is active and adds the raid; false when it was not added. */
  addRaid(raid: JournalRaid): boolean;
  addEncounter(encounter: Encounter): void;
  applyRaidResult(result: JournalRaid['result']): void;
  /** Best effort: a failure must not stop the saving. */
  recordCorrection(record: JsonRecord): Promise<unknown> | undefined;
}

const raidFields = (draft: RaidDraft) => ({
  map: draft.map,
  result: draft.result,
  durationSec: draft.durationSec,
  pmcKills: draft.pmcKills,
  aiKills: draft.aiKills,
  experience: draft.experience,
});

// Nicknames and weapons never enter a correction.
const encounterFields = (draft: EncounterDraft) => ({
  outcome: draft.outcome,
  level: draft.level ?? null,
  prestige: draft.prestige ?? null,
  faction: draft.faction,
});

/** The correction of a saved draft, or null when the compared members are as recognised. */
export function correctionOf<Draft extends RaidDraft | EncounterDraft>(
  scenario: 'raid-summary' | EncounterDraft['source'],
  original: Draft,
  saved: Draft,
  fields: (draft: Draft) => JsonRecord,
  id: string,
  now: number,
): JsonRecord | null {
  const before = fields(original);
  const after = fields(saved);
  if (JSON.stringify(before) === JSON.stringify(after)) return null;
  return { id, scenario, createdAt: new Date(now).toISOString(), confidence: original.confidence, original: before, corrected: after };
}

function sendCorrection(env: SavingEnvironment, record: JsonRecord | null): void {
  if (!record) return;
  try {
    void env.recordCorrection(record)?.catch(() => undefined);
  } catch {
    // The correction only improves later statistics.
  }
}

/** Adds the reviewed raid with its result applied to the accounting; false when the journal refused it. */
export function saveRaidDraft(draft: RaidDraft, original: RaidDraft, env: SavingEnvironment): boolean {
  const now = env.now();
  const raid: JournalRaid = {
    id: env.uuid(),
    ...raidFields(draft),
    startedAt: new Date(now - draft.durationSec * 1000).toISOString(),
    lootValue: 0,
    dataQuality: 'ocr',
  };
  if (!env.addRaid(raid)) return false;
  sendCorrection(env, correctionOf('raid-summary', original, draft, raidFields, env.uuid(), now));
  env.applyRaidResult(raid.result);
  return true;
}

export function saveEncounterDraft(draft: EncounterDraft, original: EncounterDraft, env: SavingEnvironment): void {
  const now = env.now();
  const encounter: Encounter = {
    id: env.uuid(),
    nickname: draft.nickname,
    outcome: draft.outcome,
    observedAt: new Date(now).toISOString(),
    ...(draft.level === undefined ? {} : { level: draft.level }),
    ...(draft.prestige === undefined ? {} : { prestige: draft.prestige }),
    faction: draft.faction,
    ...(draft.weapon ? { weapon: draft.weapon } : {}),
    confidence: draft.confidence,
    source: draft.source,
  };
  env.addEncounter(encounter);
  sendCorrection(env, correctionOf(draft.source, original, draft, encounterFields, env.uuid(), now));
}
