// Quest progress and planning synchronised by entity: one per quest and game mode, one per game
// mode and wipe. Values are built member by member in a fixed order, since hashes depend on it.

import { emptyKnowledge } from '../knowledge/progress';
import { parseObject, type EntityCodec } from './entityCodec';

type Json = Record<string, unknown>;

export const KNOWLEDGE_KEY = 'nox-knowledge-v1';

function isObject(value: unknown): value is Json {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

const numberOr = (value: unknown, fallback: number) => {
  const number = Number(value);
  return number === 0 || Number.isNaN(number) ? fallback : number;
};
const objectOr = (value: unknown): Json => (isObject(value) ? value : {});
const arrayOr = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const isoNow = () => new Date().toISOString();

/** The store's version its envelope carries (the knowledge store's own). */
const KNOWLEDGE_VERSION = 3;

function knowledgeState(text: string | null): { envelope: Json; state: Json } | null {
  const envelope = parseObject(text);
  if (!envelope) return null;
  return { envelope, state: objectOr(envelope.state) };
}

// A device that never wrote its progress still takes what other devices made.
const emptyKnowledgeText = () => JSON.stringify({ state: emptyKnowledge(), version: KNOWLEDGE_VERSION });

function modeOf(state: Json): 'pve' | 'regular' {
  return objectOr(state.progression).gameMode === 'pve' ? 'pve' : 'regular';
}

function objectiveWire(objective: unknown): unknown {
  if (typeof objective === 'boolean') return objective;
  if (!isObject(objective)) return false;
  return {
    current: numberOr(objective.current, 0),
    required: numberOr(objective.required, 1),
    complete: objective.complete === true,
    found_in_raid: numberOr(objective.foundInRaid, 0),
    updated_at: typeof objective.updatedAt === 'string' ? objective.updatedAt : undefined,
  };
}

function objectiveLocal(wire: unknown): Json {
  if (typeof wire === 'boolean') return { current: wire ? 1 : 0, required: 1, complete: wire, foundInRaid: 0, updatedAt: isoNow() };
  if (!isObject(wire)) return { current: 0, required: 1, complete: false, foundInRaid: 0, updatedAt: isoNow() };
  return {
    current: numberOr(wire.current, 0),
    required: numberOr(wire.required, 1),
    complete: wire.complete === true,
    foundInRaid: numberOr(wire.found_in_raid, 0),
    updatedAt: typeof wire.updated_at === 'string' ? wire.updated_at : isoNow(),
  };
}

function mapValues(record: unknown, convert: (value: unknown) => unknown): Json {
  return Object.fromEntries(Object.entries(objectOr(record)).map(([key, value]) => [key, convert(value)]));
}

function remoteTime(value: string, updatedAtSeconds: number): number {
  const clientTime = parseObject(value)?.client_updated_at;
  const time = typeof clientTime === 'string' ? new Date(clientTime).getTime() : NaN;
  return Number.isFinite(time) ? time : updatedAtSeconds * 1000;
}

export const questProgressCodec: EntityCodec = {
  domain: 'quest-progress',
  storeKey: KNOWLEDGE_KEY,
  appliesDeletions: false,
  split(text) {
    const knowledge = knowledgeState(text);
    if (!knowledge) return null;
    const mode = modeOf(knowledge.state);
    const entities = new Map<string, string>();
    for (const [questId, record] of Object.entries(objectOr(knowledge.state.records))) {
      const fields = objectOr(record);
      entities.set(
        `${mode}:${questId}`,
        JSON.stringify({
          game_mode: mode,
          status: fields.status ?? 'planned',
          objectives: mapValues(fields.objectives, objectiveWire),
          client_updated_at: fields.updatedAt ?? null,
        }),
      );
    }
    return entities;
  },
  applyChanges(text, changes) {
    const knowledge = knowledgeState(text ?? emptyKnowledgeText());
    if (!knowledge) return null;
    const records = { ...objectOr(knowledge.state.records) };
    for (const [entityId, value] of changes) {
      const remote = parseObject(value);
      if (!remote) continue;
      const questId = entityId.slice(entityId.indexOf(':') + 1);
      const current = isObject(records[questId]) ? records[questId] : { status: 'planned', bookmarked: false, note: '', objectives: {} };
      records[questId] = {
        ...current,
        status: remote.status ?? 'planned',
        objectives: mapValues(remote.objectives, objectiveLocal),
        updatedAt: typeof remote.client_updated_at === 'string' ? remote.client_updated_at : isoNow(),
      };
    }
    return JSON.stringify({ ...knowledge.envelope, state: { ...knowledge.state, records } });
  },
  time: remoteTime,
};

function craftWire(craft: Json): Json {
  return {
    id: craft.id,
    craft_id: craft.craftId,
    station_id: craft.stationId,
    name: craft.name,
    started_at: craft.startedAt,
    finishes_at: craft.finishesAt,
    input_cost: numberOr(craft.inputCost, 0),
    output_value: numberOr(craft.outputValue, 0),
  };
}

function craftLocal(craft: unknown): unknown {
  if (!isObject(craft)) return craft;
  return {
    id: craft.id,
    craftId: craft.craft_id,
    stationId: craft.station_id,
    name: craft.name,
    startedAt: craft.started_at,
    finishesAt: craft.finishes_at,
    inputCost: numberOr(craft.input_cost, 0),
    outputValue: numberOr(craft.output_value, 0),
  };
}

export const planningCodec: EntityCodec = {
  domain: 'planning',
  storeKey: KNOWLEDGE_KEY,
  appliesDeletions: false,
  split(text) {
    const knowledge = knowledgeState(text);
    if (!knowledge) return null;
    const progression = objectOr(knowledge.state.progression);
    const planning = objectOr(knowledge.state.planning);
    const mode = modeOf(knowledge.state);
    const wipe = typeof progression.wipeId === 'string' ? progression.wipeId : 'current';
    const value = {
      game_mode: mode,
      wipe_id: wipe,
      faction: progression.faction ?? 'unknown',
      level: numberOr(progression.level, 1),
      trader_levels: objectOr(progression.traderLevels),
      skills: objectOr(progression.skills),
      hideout_levels: objectOr(planning.hideoutLevels),
      inventory_counts: objectOr(planning.inventoryCounts),
      favorites: arrayOr(planning.favorites),
      price_overrides: objectOr(planning.priceOverrides),
      active_crafts: arrayOr(planning.activeCrafts).filter(isObject).map(craftWire),
      planned_crafts: arrayOr(planning.plannedCrafts),
      client_updated_at: progression.updatedAt ?? null,
    };
    return new Map([[`${mode}:${wipe}`, JSON.stringify(value)]]);
  },
  applyChanges(text, changes) {
    const knowledge = knowledgeState(text ?? emptyKnowledgeText());
    if (!knowledge) return null;
    let { progression, planning } = knowledge.state;
    for (const value of changes.values()) {
      const remote = parseObject(value);
      if (!remote) continue;
      progression = {
        ...objectOr(progression),
        gameMode: remote.game_mode,
        wipeId: remote.wipe_id,
        faction: remote.faction,
        level: remote.level,
        traderLevels: objectOr(remote.trader_levels),
        skills: objectOr(remote.skills),
        updatedAt: typeof remote.client_updated_at === 'string' ? remote.client_updated_at : isoNow(),
      };
      planning = {
        ...objectOr(planning),
        hideoutLevels: objectOr(remote.hideout_levels),
        inventoryCounts: objectOr(remote.inventory_counts),
        favorites: arrayOr(remote.favorites),
        priceOverrides: objectOr(remote.price_overrides),
        activeCrafts: arrayOr(remote.active_crafts).map(craftLocal),
        plannedCrafts: arrayOr(remote.planned_crafts),
      };
    }
    return JSON.stringify({ ...knowledge.envelope, state: { ...knowledge.state, progression, planning } });
  },
  time: remoteTime,
};
