// Quest progress records, the player's progression and the planning data: defaults, the pure
// operations behind the progress store, migration of older stored versions and reconciliation
// with a new quest graph. Framework-free.

import type { ActiveCraft, SeenItem } from './planning';
import type { GameMode, QuestGraph, QuestNode } from './questGraph';
import { isRecord } from '../shell/looseValues';

export type QuestStatus = 'locked' | 'ready' | 'planned' | 'active' | 'completed' | 'failed';
export type LogQuestState = 'started' | 'completed' | 'failed';
export type Faction = 'USEC' | 'BEAR' | 'unknown';

export interface QuestCompletion {
  source: 'manual' | 'dependency' | 'log';
  verification: 'pending' | 'verified';
  verifiedAt?: string;
  assumedBy?: string;
}

export interface ObjectiveProgress {
  current: number;
  required: number;
  foundInRaid: number;
  complete: boolean;
  updatedAt: string;
}

export interface QuestProgress {
  status: QuestStatus;
  bookmarked: boolean;
  note: string;
  objectives: Record<string, ObjectiveProgress>;
  definitionHash?: string;
  completion?: QuestCompletion;
  updatedAt: string;
}

export interface Progression {
  gameMode: GameMode;
  wipeId: string;
  faction: Faction;
  level: number;
  traderLevels: Record<string, number>;
  skills: Record<string, number>;
  tourTraderStage: number;
  tourMapStage: number;
  additionalTradersUnlocked: boolean;
  additionalMapsUnlocked: boolean;
  updatedAt: string;
}

/** The preparation-planning members; their operations belong to the planning module. */
export interface Planning {
  hideoutLevels: Record<string, number>;
  inventoryCounts: Record<string, number>;
  favorites: string[];
  priceOverrides: Record<string, number>;
  activeCrafts: ActiveCraft[];
  plannedCrafts: string[];
  seenItems: Record<string, SeenItem>;
}

export interface KnowledgeData {
  records: Record<string, QuestProgress>;
  contentRevision: string | null;
  progression: Progression;
  planning: Planning;
}

export const QUEST_STATUSES: readonly QuestStatus[] = ['locked', 'ready', 'planned', 'active', 'completed', 'failed'];
export const NOTE_LIMIT = 1000;
export const MAX_RECORDS = 5000;
export const MAX_OBJECTIVES = 500;
const COUNT_LIMIT = 1_000_000;
const QUEST_ID = /^[A-Za-z0-9_.:-]{1,160}$/;
const WIPE_ID = /^[A-Za-z0-9._:-]{1,80}$/;

export function isValidQuestId(id: string): boolean {
  return QUEST_ID.test(id);
}

export function defaultRecord(now: string): QuestProgress {
  return { status: 'planned', bookmarked: false, note: '', objectives: {}, updatedAt: now };
}

export function defaultProgression(now = new Date(0).toISOString()): Progression {
  return {
    gameMode: 'regular',
    wipeId: 'season-1',
    faction: 'unknown',
    level: 1,
    traderLevels: {},
    skills: {},
    tourTraderStage: 0,
    tourMapStage: 0,
    additionalTradersUnlocked: false,
    additionalMapsUnlocked: false,
    updatedAt: now,
  };
}

export function defaultPlanning(): Planning {
  return {
    hideoutLevels: {},
    inventoryCounts: {},
    favorites: [],
    priceOverrides: {},
    activeCrafts: [],
    plannedCrafts: [],
    seenItems: {},
  };
}

export function emptyKnowledge(): KnowledgeData {
  return { records: {}, contentRevision: null, progression: defaultProgression(), planning: defaultPlanning() };
}

function wholeClamped(value: number, low: number, high: number): number {
  if (!Number.isFinite(value)) return low;
  return Math.min(high, Math.max(low, Math.trunc(value)));
}

type Records = Record<string, QuestProgress>;

/**
 * Applies `change` to the quest's record (created from the defaults when missing) and stamps it.
 * Ids outside the stored form, and new records beyond the store's limit, are refused unchanged.
 */
export function updateRecord(
  records: Records,
  questId: string,
  now: string,
  change: (record: QuestProgress) => QuestProgress,
): Records {
  if (!isValidQuestId(questId)) return records;
  const existing = records[questId];
  if (!existing && Object.keys(records).length >= MAX_RECORDS) return records;
  return { ...records, [questId]: { ...change(existing ?? defaultRecord(now)), updatedAt: now } };
}

function withoutCompletion(record: QuestProgress): QuestProgress {
  const rest = { ...record };
  delete rest.completion;
  return rest;
}

export function setStatus(records: Records, questId: string, status: QuestStatus, now: string): Records {
  return updateRecord(records, questId, now, (record) =>
    status === 'completed'
      ? { ...record, status, completion: { source: 'manual', verification: 'pending' } }
      : { ...withoutCompletion(record), status },
  );
}

export function completeQuestChain(records: Records, targetId: string, prerequisiteIds: readonly string[], now: string): Records {
  let next = records;
  for (const id of prerequisiteIds) {
    if (id === targetId) continue;
    next = updateRecord(next, id, now, (record) => ({
      ...record,
      status: 'completed',
      completion: { source: 'dependency', verification: 'pending', assumedBy: targetId },
    }));
  }
  return updateRecord(next, targetId, now, (record) => ({
    ...record,
    status: 'completed',
    completion: { source: 'manual', verification: 'pending' },
  }));
}

export function confirmQuestFromLog(records: Records, questId: string, state: LogQuestState, now: string): Records {
  return updateRecord(records, questId, now, (record) =>
    state === 'completed'
      ? { ...record, status: 'completed', completion: { source: 'log', verification: 'verified', verifiedAt: now } }
      : { ...withoutCompletion(record), status: state === 'started' ? 'active' : 'failed' },
  );
}

export function setObjectiveProgress(
  records: Records,
  questId: string,
  objectiveId: string,
  partial: Partial<Omit<ObjectiveProgress, 'updatedAt'>>,
  now: string,
): Records {
  return updateRecord(records, questId, now, (record) => {
    const old = record.objectives[objectiveId];
    if (!old && Object.keys(record.objectives).length >= MAX_OBJECTIVES) return record;
    const required = wholeClamped(partial.required ?? old?.required ?? 1, 0, COUNT_LIMIT);
    const current = wholeClamped(partial.current ?? old?.current ?? 0, 0, COUNT_LIMIT);
    const foundInRaid = wholeClamped(partial.foundInRaid ?? old?.foundInRaid ?? 0, 0, COUNT_LIMIT);
    const complete = partial.complete ?? (required > 0 && current >= required);
    return { ...record, objectives: { ...record.objectives, [objectiveId]: { current, required, foundInRaid, complete, updatedAt: now } } };
  });
}

export function toggleBookmark(records: Records, questId: string, now: string): Records {
  return updateRecord(records, questId, now, (record) => ({ ...record, bookmarked: !record.bookmarked }));
}

export function setNote(records: Records, questId: string, text: string, now: string): Records {
  return updateRecord(records, questId, now, (record) => ({ ...record, note: text.slice(0, NOTE_LIMIT) }));
}

export function updateProgression(progression: Progression, partial: Partial<Progression>, now: string): Progression {
  const merged: Progression = {
    ...progression,
    ...partial,
    traderLevels: { ...progression.traderLevels, ...partial.traderLevels },
    skills: { ...progression.skills, ...partial.skills },
    updatedAt: now,
  };
  merged.level = wholeClamped(merged.level, 0, 79);
  if (!WIPE_ID.test(merged.wipeId)) merged.wipeId = progression.wipeId;
  if (merged.gameMode !== 'regular' && merged.gameMode !== 'pve') merged.gameMode = progression.gameMode;
  return merged;
}

/** What identifies the definition of a quest a record was made for. */
export function definitionHash(revision: string, node: QuestNode): string {
  const objectives = node.objectives.map((objective) => `${objective.id ?? ''}:${objective.required_count ?? 1}`);
  return `${revision}:${node.id}:${objectives.join('|')}`;
}

/**
 * Brings the records in line with a new graph: progress of vanished objectives is dropped, each
 * record remembers the definition it now refers to, and records of quests that left the graph
 * are marked `removed` unless they already carry a definition.
 */
export function reconcileRecords(records: Records, graph: Pick<QuestGraph, 'revision' | 'nodes'>): Records {
  const nodes = new Map(graph.nodes.map((node) => [node.id, node]));
  const next: Records = {};
  for (const [id, record] of Object.entries(records)) {
    const node = nodes.get(id);
    if (!node) {
      next[id] = record.definitionHash === undefined ? { ...record, definitionHash: 'removed' } : record;
      continue;
    }
    const objectiveIds = new Set(node.objectives.map((objective) => objective.id).filter((oid) => oid !== null));
    const objectives = Object.fromEntries(Object.entries(record.objectives).filter(([oid]) => objectiveIds.has(oid)));
    next[id] = { ...record, objectives, definitionHash: definitionHash(graph.revision, node) };
  }
  return next;
}

/** A stored state of an older version: every member filled with its defaults under what was stored. */
export function migrateKnowledge(stored: unknown, now = new Date().toISOString()): KnowledgeData {
  const state = isRecord(stored) ? stored : {};
  const records: Records = {};
  if (isRecord(state.records)) {
    for (const [id, value] of Object.entries(state.records)) {
      const record = isRecord(value) ? value : {};
      records[id] = {
        ...defaultRecord(now),
        ...record,
        objectives: isRecord(record.objectives) ? (record.objectives as Record<string, ObjectiveProgress>) : {},
      } as QuestProgress;
    }
  }
  return {
    records,
    contentRevision: typeof state.contentRevision === 'string' ? state.contentRevision : null,
    progression: { ...defaultProgression(), ...(isRecord(state.progression) ? state.progression : {}) } as Progression,
    planning: { ...defaultPlanning(), ...(isRecord(state.planning) ? state.planning : {}) } as Planning,
  };
}
