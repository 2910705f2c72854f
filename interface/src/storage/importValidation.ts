// The rules an imported store must pass before anything is written: every store of a JSON
// import, and again the merged result of a JSON or CSV import. A failing rule throws the
// `ImportRefusal` that names it. Framework-free.

import { HOTKEY_ACTIONS, LOCALES, RESOURCE_MODES } from '../preferences/preferences';
import { isRecord } from '../shell/looseValues';
import { ImportRefusal, type RefusalKey } from './dataTransferText';

export const EXPORTED_STORES = ['nox-journal-v1', 'nox-loot-v1', 'nox-knowledge-v1', 'nox-preferences-v1', 'nox-routes-v1'] as const;
export type ExportedStore = (typeof EXPORTED_STORES)[number];

type Json = Record<string, unknown>;

const SAFE_MAX = Number.MAX_SAFE_INTEGER;
const ENTRY_KEY = /^[A-Za-z0-9_.:-]{1,160}$/;
const WIPE_ID = /^[A-Za-z0-9._:-]{1,80}$/;

const isText = (value: unknown, max = 200): value is string => typeof value === 'string' && value.length > 0 && value.length <= max;
const isTime = (value: unknown): boolean =>
  typeof value === 'string' && value.length > 0 && value.length <= 40 && !Number.isNaN(Date.parse(value));
const isNumber = (value: unknown, low = 0, high = SAFE_MAX): boolean =>
  typeof value === 'number' && Number.isFinite(value) && value >= low && value <= high;
const isWhole = (value: unknown, low = 0, high = SAFE_MAX): boolean => isNumber(value, low, high) && Number.isInteger(value);
const isOneOf = (value: unknown, allowed: readonly unknown[]): boolean => allowed.includes(value);
const hasOnly = (value: Json, members: ReadonlySet<string>): boolean => Object.keys(value).every((key) => members.has(key));
const isList = (value: unknown, max: number): value is unknown[] => Array.isArray(value) && value.length <= max;

function demand(condition: boolean, key: RefusalKey): void {
  if (!condition) throw new ImportRefusal(key);
}

/** Marks ids as seen; false when one was seen before. */
function uniqueIn(seen: Set<string>, id: string): boolean {
  if (seen.has(id)) return false;
  seen.add(id);
  return true;
}

// --- journal ---

const PROFILE_QUALITIES = ['unknown', 'manual', 'ocr', 'provider', 'estimated', 'legacy-estimated'];
export const RAID_RESULTS = ['survived', 'killed', 'run-through'] as const;
export const DATA_QUALITIES = ['confirmed', 'ocr', 'event-only', 'manual'] as const;
const PROFILE_NUMBERS = ['kd', 'pmcKills', 'deaths', 'survivalRate', 'level', 'prestige'];
const RAID_NUMBERS = ['pmcKills', 'aiKills', 'experience', 'lootValue'];

function checkProfile(profile: unknown): void {
  demand(
    isRecord(profile) && isTime(profile.capturedAt) && PROFILE_NUMBERS.every((name) => isNumber(profile[name], 0, 1_000_000)),
    'sessionProfile',
  );
}

function checkRaid(raid: unknown, raidIds: Set<string>): void {
  demand(
    isRecord(raid) &&
      isText(raid.id, 80) &&
      uniqueIn(raidIds, raid.id) &&
      isText(raid.map, 100) &&
      isTime(raid.startedAt) &&
      isWhole(raid.durationSec, 0, 172_800) &&
      isOneOf(raid.result, RAID_RESULTS) &&
      isOneOf(raid.dataQuality, DATA_QUALITIES) &&
      RAID_NUMBERS.every((name) => isWhole(raid[name], 0, 100_000_000)) &&
      (raid.killer === undefined || isText(raid.killer, 80)),
    'raid',
  );
}

function checkSession(session: unknown, sessionIds: Set<string>, raidIds: Set<string>): void {
  demand(
    isRecord(session) &&
      isText(session.id, 80) &&
      uniqueIn(sessionIds, session.id) &&
      isTime(session.startedAt) &&
      (session.endedAt === undefined || isTime(session.endedAt)) &&
      isList(session.raids, 1000) &&
      (session.profileStartQuality === undefined || isOneOf(session.profileStartQuality, PROFILE_QUALITIES)) &&
      (session.profileEndQuality === undefined || isOneOf(session.profileEndQuality, PROFILE_QUALITIES)),
    'session',
  );
  const { profileStart, profileEnd, raids } = session as Json;
  checkProfile(profileStart);
  if (profileEnd !== undefined) checkProfile(profileEnd);
  for (const raid of raids as unknown[]) checkRaid(raid, raidIds);
}

function checkEncounter(encounter: unknown, ids: Set<string>): void {
  demand(
    isRecord(encounter) &&
      isText(encounter.id, 80) &&
      uniqueIn(ids, encounter.id) &&
      isText(encounter.nickname, 80) &&
      isOneOf(encounter.outcome, ['eliminated', 'killed-by']) &&
      isTime(encounter.observedAt) &&
      isWhole(encounter.confidence, 0, 100) &&
      isOneOf(encounter.source, ['dogtag', 'death-screen', 'manual']),
    'encounter',
  );
}

export function checkJournal(state: Json): void {
  const encounters = state.encounters ?? [];
  demand(isList(state.history, 500) && isList(encounters, 500), 'journal');
  const sessionIds = new Set<string>();
  const raidIds = new Set<string>();
  const active = state.activeSession;
  const sessions = [...(state.history as unknown[]), ...(active === undefined || active === null ? [] : [active])];
  for (const session of sessions) checkSession(session, sessionIds, raidIds);
  const encounterIds = new Set<string>();
  for (const encounter of encounters as unknown[]) checkEncounter(encounter, encounterIds);
}

// --- loot ---

export const LOOT_SOURCES = ['manual', 'ocr', 'catalog'];
const LOOT_MEMBERS = new Set([
  'id', 'itemId', 'name', 'width', 'height', 'value', 'source', 'stackCount', 'durability', 'maxDurability', 'foundInRaid',
  'questRequired', 'rarity', 'protected', 'fleaPrice', 'traderPrice', 'traderName', 'internalCapacity', 'containerGrid',
  'parentId', 'category', 'acceptedCategories',
]);

function checkLootItem(item: unknown, ids: Set<string>): void {
  demand(
    isRecord(item) &&
      hasOnly(item, LOOT_MEMBERS) &&
      isText(item.id, 80) &&
      uniqueIn(ids, item.id) &&
      isText(item.itemId, 160) &&
      isText(item.name, 300) &&
      isWhole(item.width, 1, 50) &&
      isWhole(item.height, 1, 50) &&
      isNumber(item.value, 0, 1_000_000_000) &&
      isOneOf(item.source, LOOT_SOURCES),
    'lootItem',
  );
}

export function checkLoot(state: Json): void {
  demand(isList(state.items, 500) && isWhole(state.capacity, 1, 500), 'loot');
  const items = state.items as Json[];
  const ids = new Set<string>();
  for (const item of items) checkLootItem(item, ids);
  const parents = new Map<string, string | undefined>();
  for (const item of items) {
    const parent = item.parentId;
    demand(parent === undefined || (isText(parent, 80) && ids.has(parent)), 'unknownParent');
    parents.set(item.id as string, parent as string | undefined);
  }
  for (const start of parents.keys()) {
    let at = parents.get(start);
    for (let step = 0; at !== undefined && step < items.length; step += 1) {
      demand(at !== start, 'parentCycle');
      at = parents.get(at);
    }
  }
}

// --- knowledge ---

export const QUEST_STATUSES = ['locked', 'ready', 'planned', 'active', 'completed', 'failed'];
// `completion` is how the progress store marks how a quest was completed: its own exports carry it.
const RECORD_MEMBERS = new Set(['status', 'bookmarked', 'note', 'objectives', 'definitionHash', 'updatedAt', 'completion']);

function checkObjectives(objectives: unknown): void {
  demand(isRecord(objectives) && Object.keys(objectives).length <= 500, 'objectives');
  for (const [key, value] of Object.entries(objectives as Json)) {
    demand(
      ENTRY_KEY.test(key) &&
        isRecord(value) &&
        ['current', 'required', 'foundInRaid'].every((name) => isNumber(value[name], 0, 1_000_000)) &&
        typeof value.complete === 'boolean' &&
        isTime(value.updatedAt),
      'objective',
    );
  }
}

function checkRecord(key: string, record: unknown): void {
  demand(
    ENTRY_KEY.test(key) &&
      isRecord(record) &&
      hasOnly(record, RECORD_MEMBERS) &&
      isOneOf(record.status, QUEST_STATUSES) &&
      typeof record.bookmarked === 'boolean' &&
      typeof record.note === 'string' &&
      record.note.length <= 1000 &&
      isTime(record.updatedAt) &&
      (record.completion === undefined || isRecord(record.completion)),
    'record',
  );
  const { definitionHash, objectives } = record as Json;
  demand(definitionHash === undefined || typeof definitionHash === 'string', 'definitionHash');
  if (objectives !== undefined) checkObjectives(objectives);
}

function checkProgression(progression: Json): void {
  demand(
    isOneOf(progression.gameMode, ['regular', 'pve']) &&
      (progression.wipeId === undefined || (typeof progression.wipeId === 'string' && WIPE_ID.test(progression.wipeId))) &&
      isOneOf(progression.faction, ['USEC', 'BEAR', 'unknown']) &&
      isNumber(progression.level, 0, 79) &&
      isRecord(progression.traderLevels) &&
      isRecord(progression.skills) &&
      isTime(progression.updatedAt),
    'progression',
  );
}

function checkPlanning(planning: Json): void {
  demand(
    isRecord(planning.hideoutLevels) &&
      isRecord(planning.inventoryCounts) &&
      isRecord(planning.priceOverrides) &&
      isList(planning.favorites, 500) &&
      isList(planning.activeCrafts, 100) &&
      (planning.plannedCrafts === undefined || isList(planning.plannedCrafts, 100)),
    'planning',
  );
}

export function checkKnowledge(state: Json): void {
  demand(isRecord(state.records) && Object.keys(state.records).length <= 5000, 'records');
  for (const [key, record] of Object.entries(state.records as Json)) checkRecord(key, record);
  if (state.progression !== undefined) {
    demand(isRecord(state.progression), 'progression');
    checkProgression(state.progression as Json);
  }
  if (state.planning !== undefined) {
    demand(isRecord(state.planning), 'planning');
    checkPlanning(state.planning as Json);
  }
}

// --- preferences and routes ---

const PREFERENCE_CHOICES: Readonly<Record<string, readonly string[]>> = {
  resourceMode: RESOURCE_MODES,
  analyticsConsent: ['unset', 'denied', 'granted'],
  correctionSharingConsent: ['denied', 'granted'],
  locale: LOCALES,
  gameDataLocale: LOCALES,
};
const PREFERENCE_SWITCHES = ['successNotifications', 'infoNotifications', 'quietMode', 'compactToasts'];
const PREFERENCE_MEMBERS = new Set([...PREFERENCE_SWITCHES, ...Object.keys(PREFERENCE_CHOICES), 'hotkeys']);
const HOTKEY_NAMES = new Set<string>(HOTKEY_ACTIONS);

export function checkPreferences(state: Json): void {
  const hotkeys = state.hotkeys;
  demand(
    hasOnly(state, PREFERENCE_MEMBERS) &&
      PREFERENCE_SWITCHES.every((name) => typeof state[name] === 'boolean') &&
      Object.entries(PREFERENCE_CHOICES).every(([name, allowed]) => state[name] === undefined || isOneOf(state[name], allowed)) &&
      (hotkeys === undefined ||
        (isRecord(hotkeys) && Object.entries(hotkeys).every(([action, key]) => HOTKEY_NAMES.has(action) && isText(key, 80)))),
    'preferences',
  );
}

const WAYPOINT_MEMBERS = new Set(['id', 'map', 'xPercent', 'yPercent', 'label', 'questId', 'objectiveId', 'order']);

export function checkRoutes(state: Json): void {
  demand(isList(state.waypoints, 200), 'routes');
  const ids = new Set<string>();
  for (const waypoint of state.waypoints as unknown[]) {
    demand(
      isRecord(waypoint) &&
        hasOnly(waypoint, WAYPOINT_MEMBERS) &&
        isText(waypoint.id, 80) &&
        uniqueIn(ids, waypoint.id) &&
        isText(waypoint.map, 100) &&
        isText(waypoint.label, 200) &&
        isNumber(waypoint.xPercent, 0, 100) &&
        isNumber(waypoint.yPercent, 0, 100) &&
        isWhole(waypoint.order, 0, 200) &&
        (waypoint.questId === undefined || isText(waypoint.questId, 160)) &&
        (waypoint.objectiveId === undefined || isText(waypoint.objectiveId, 160)),
      'waypoint',
    );
  }
}

const STORE_CHECKS: Readonly<Record<ExportedStore, (state: Json) => void>> = {
  'nox-journal-v1': checkJournal,
  'nox-loot-v1': checkLoot,
  'nox-knowledge-v1': checkKnowledge,
  'nox-preferences-v1': checkPreferences,
  'nox-routes-v1': checkRoutes,
};

export const isExportedStore = (key: string): key is ExportedStore => (EXPORTED_STORES as readonly string[]).includes(key);

/** A persisted envelope {state, version} of one exported store. */
export interface Envelope {
  state: Json;
  version?: unknown;
  [member: string]: unknown;
}

/** Checks one store's envelope and its state; returns it typed. */
export function checkEnvelope(key: ExportedStore, envelope: unknown): Envelope {
  demand(isRecord(envelope) && isRecord(envelope.state), 'damagedStore');
  const checked = envelope as Envelope;
  STORE_CHECKS[key](checked.state);
  return checked;
}

/** Checks an export document; returns its stores in export order. */
export function checkExportDocument(document: unknown): Map<ExportedStore, Envelope> {
  demand(isRecord(document) && document.format === 'nox-local-export' && document.version === 1 && isRecord(document.data), 'format');
  const data = (document as Json).data as Json;
  for (const key of Object.keys(data)) demand(isExportedStore(key), 'unknownStore');
  const stores = new Map<ExportedStore, Envelope>();
  for (const key of EXPORTED_STORES) {
    if (key in data) stores.set(key, checkEnvelope(key, data[key]));
  }
  return stores;
}
