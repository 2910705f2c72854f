// The cloud sync engine: turns store changes into mutations, exchanges them through the core's
// outbox and the version 2 protocol, merges what comes back and writes it in one import. A run
// that fails applies nothing; every store text a run replaces is kept as that run's undo.

import type { JsonRecord, NoxBridge } from '../shell/bridge';
import { deviceIdentity, type DesktopDevice } from '../shell/device';
import { storedText } from '../shell/storageWrites';
import type { EntityCodec, KeptSplit } from './entityCodec';
import { contentHash } from './hash';
import { journalCodec } from './journalEntities';
import { KNOWLEDGE_KEY, planningCodec, questProgressCodec } from './knowledgeEntities';
import { mergeStoreTexts } from './merge';
import { metaRecord, slotKey, storedAccount, type EntityMeta, type SyncMeta } from './meta';
import { mutationBytes, mutationFrom, responseFrom, type SyncEntity, type SyncMutation, type SyncResponse } from './protocol';

/** Every store the engine reads, applies and undoes, in order. */
export const STORE_KEYS = [
  'nox-journal-v1',
  'nox-loot-v1',
  KNOWLEDGE_KEY,
  'nox-preferences-v1',
  'nox-routes-v1',
  'nox-operations-v1',
  'nox-inventory-accounting-v1',
] as const;

/** Stores uploaded as one value; the journal and the knowledge store travel as entities. */
const WHOLE_STORE_DOMAINS = ['nox-loot-v1', 'nox-preferences-v1', 'nox-routes-v1', 'nox-operations-v1', 'nox-inventory-accounting-v1'];
const CODECS: readonly EntityCodec[] = [journalCodec, questProgressCodec, planningCodec];
const SNAPSHOT = 'snapshot';

export const SYNC_STATUS_EVENT = 'nox:sync-status';
export const CLOUD_SYNC_APPLIED_EVENT = 'nox:cloud-sync-applied';

/** The outbox takes 500 mutations per call; one request carries at most 100 of them. */
const OUTBOX_CHUNK = 500;
const REQUEST_MUTATIONS = 100;
/** Mutations are grouped up to what a 1 MiB body limit (a proxy's usual one) takes; a larger one goes alone. */
export const REQUEST_BYTES = 900 * 1024;
/** The largest value the core's outbox and the service take, in bytes of UTF-8. */
export const SYNC_VALUE_BYTES = 2_000_000;

export interface SyncSummary {
  updatedAt: number | null;
  conflicts: number;
  uploaded: number;
  downloaded: number;
  /** Changes held back as larger than the service takes; sent once they shrink. */
  heldBack: number;
}

export type SyncState = 'idle' | 'syncing' | 'success' | 'error';

export interface SyncStatus {
  state: SyncState;
  pending: number;
  summary: SyncSummary;
  message?: string;
}

export interface SyncEngineOptions {
  bridge(): NoxBridge | undefined;
  storage?: Storage;
  device?(): DesktopDevice;
  now?(): number;
  /** Where status and applied events go; the window by default. */
  events?: EventTarget;
}

type Texts = Map<string, string | null>;

class RunFailure extends Error {}

const encoder = new TextEncoder();

/** A value past the outbox's limit: queueing it would fail the whole queue call. */
function tooLargeToQueue({ value }: SyncMutation): boolean {
  // A UTF-16 unit takes one to three bytes of UTF-8: most values are decided without encoding.
  if (value === null || value.length * 3 <= SYNC_VALUE_BYTES) return false;
  return value.length > SYNC_VALUE_BYTES || encoder.encode(value).length > SYNC_VALUE_BYTES;
}

/** The core's text for a request the service (or a proxy before it) refused as too large. */
const refusedAsTooLarge = (message: string) => /\b413\b/.test(message);

function chunks<T>(items: readonly T[], size: number): T[][] {
  const out: T[][] = [];
  for (let index = 0; index < items.length; index += size) out.push(items.slice(index, index + size));
  return out;
}

/** The first mutations of a list that fit one request: at most 100, and the bytes (one at least). */
export function takeRequest(list: SyncMutation[]): SyncMutation[] {
  let bytes = 0;
  let count = 0;
  while (count < list.length && count < REQUEST_MUTATIONS) {
    bytes += mutationBytes(list[count] as SyncMutation);
    if (count > 0 && bytes > REQUEST_BYTES) break;
    count += 1;
  }
  return list.splice(0, count);
}

export function createSyncEngine(options: SyncEngineOptions) {
  const storage = options.storage ?? window.localStorage;
  const device = options.device ?? (() => deviceIdentity(storage));
  const now = options.now ?? Date.now;
  const events = options.events ?? window;
  let counter = 0;
  let summary: SyncSummary = { updatedAt: null, conflicts: 0, uploaded: 0, downloaded: 0, heldBack: 0 };
  let running: Promise<number | null> | null = null;
  const metaStore = metaRecord(storage);
  // Each codec's split as this engine keeps it: a large store is read again only where it changed.
  const splitters = new Map(CODECS.flatMap((codec) => (codec.splitter ? [[codec, codec.splitter()] as const] : [])));
  const split = (codec: EntityCodec, text: string | null): KeptSplit | null => {
    const splitter = splitters.get(codec);
    if (splitter) return splitter(text);
    const entities = codec.split(text);
    return entities && { entities, changed: null };
  };
  // After a run that completed: the entity map of the meta record it saved and, per codec, the ids
  // to check again (their meta entry changed, their mutation was not answered yet, or a later
  // split changed them). A run that starts from that record checks only those and what its own
  // split reports changed; any other run checks every entity.
  let recheckAfter: { entities: SyncMeta['entities']; ids: Map<EntityCodec, Set<string>> } | null = null;

  // Entity values rarely change between runs: per domain and entity, the slot key and the hash of
  // the value last seen (the same text object while the store's part of it is unchanged).
  const knownEntities = new Map<string, Map<string, { slot: string; value: string; hash: string }>>();
  const knownEntity = (domain: string, id: string, value: string) => {
    let known = knownEntities.get(domain);
    if (!known) knownEntities.set(domain, (known = new Map()));
    const last = known.get(id);
    if (last?.value === value) return last;
    const next = { slot: last?.slot ?? slotKey(domain, id), value, hash: contentHash(value) };
    known.set(id, next);
    return next;
  };

  const dispatch = (name: string, detail: unknown) => events.dispatchEvent(new CustomEvent(name, { detail }));
  const status = (state: SyncState, pending: number, message?: string) =>
    dispatch(SYNC_STATUS_EVENT, { state, pending, summary: { ...summary }, ...(message === undefined ? {} : { message }) } satisfies SyncStatus);

  const pendingCount = async (): Promise<number> => {
    const count = options.bridge()?.storage?.syncOutboxCount;
    return count ? Number(await count()) || 0 : 0;
  };

  const newMutation = (meta: SyncMeta, domain: string, entityId: string, value: string | null, base: number): SyncMutation => {
    counter += 1;
    return {
      mutation_id: `${meta.deviceId}:${now().toString(36)}:${counter.toString(36)}`,
      domain,
      entity_id: entityId,
      base_revision: base,
      value,
      deleted: value === null,
    };
  };

  // A store this page wrote last is not read back through the core (a large journal costs).
  const readText = async (core: NoxBridge['storage'], key: string): Promise<string | null> => {
    const known = storedText(key);
    return known !== undefined ? known : ((await core.get(key)) ?? null);
  };
  const readTexts = async (core: NoxBridge['storage']): Promise<Texts> =>
    new Map(await Promise.all(STORE_KEYS.map(async (key) => [key, await readText(core, key)] as const)));

  /** Writes the values, removes the nulls and tells the windows; the keys touched. */
  const writeStores = async (core: NoxBridge['storage'], values: ReadonlyMap<string, string | null>): Promise<string[]> => {
    const records: Record<string, string> = {};
    const removed: string[] = [];
    for (const [key, value] of values) {
      if (value === null) removed.push(key);
      else records[key] = value;
    }
    if (Object.keys(records).length > 0) await core.importStores(records);
    for (const key of removed) await core.remove(key);
    const keys = [...values.keys()];
    if (keys.length > 0) dispatch(CLOUD_SYNC_APPLIED_EVENT, { keys });
    return keys;
  };

  /** Without `unreachable` a whole run; with it, the local changes are only queued for a later one. */
  const runV2 = async (bridge: NoxBridge, account: string, unreachable?: string): Promise<number | null> => {
    const core = bridge.storage;
    const syncV2 = bridge.account.syncV2;
    const identity = device();
    const meta = metaStore.load(account, identity.id);
    const recheck = recheckAfter?.entities === meta.entities ? recheckAfter.ids : null;
    recheckAfter = null;
    const texts = await readTexts(core);
    const textOf = (key: string) => texts.get(key) ?? null;

    // What changed locally since the last run.
    const initial: SyncMutation[] = [];
    for (const key of WHOLE_STORE_DOMAINS) {
      const text = textOf(key);
      const entry = meta.entities.get(slotKey(key, SNAPSHOT));
      if ((text !== null || entry) && entry?.hash !== contentHash(text)) initial.push(newMutation(meta, key, SNAPSHOT, text, entry?.revision ?? 0));
    }
    const localSplits = new Map(CODECS.map((codec) => [codec, split(codec, textOf(codec.storeKey))]));
    // Ids that splits after the first check changed, per codec; null: all of them.
    const laterChanges = new Map<EntityCodec, Set<string> | null>();
    const splitAgain = (codec: EntityCodec, text: string | null) => {
      const again = split(codec, text);
      const known = laterChanges.has(codec) ? laterChanges.get(codec) : new Set<string>();
      laterChanges.set(codec, known && again?.changed ? new Set([...known, ...again.changed]) : null);
      return again?.entities ?? null;
    };
    // Ids whose meta entry this run set, per domain.
    const touched = new Map<string, Set<string>>();
    const setEntry = (domain: string, id: string, entry: EntityMeta) => {
      meta.entities.set(slotKey(domain, id), entry);
      const ids = touched.get(domain) ?? new Set<string>();
      touched.set(domain, ids.add(id));
    };
    /** Mutations for the entities that differ from the meta record: all, or those of `only`. */
    const entityMutations = (codec: EntityCodec, entities: ReadonlyMap<string, string> | null, only: ReadonlySet<string> | null = null): SyncMutation[] => {
      if (!entities) return [];
      const out: SyncMutation[] = [];
      const compare = (id: string, value: string) => {
        const { slot, hash } = knownEntity(codec.domain, id, value);
        const entry = meta.entities.get(slot);
        if (entry?.hash !== hash) out.push(newMutation(meta, codec.domain, id, value, entry?.revision ?? 0));
      };
      if (only) {
        for (const id of only) {
          const value = entities.get(id);
          const entry = value === undefined && codec.appliesDeletions ? meta.entities.get(slotKey(codec.domain, id)) : undefined;
          if (value !== undefined) compare(id, value);
          else if (entry && entry.hash !== 'deleted') out.push(newMutation(meta, codec.domain, id, null, entry.revision));
        }
        return out;
      }
      for (const [id, value] of entities) compare(id, value);
      if (!codec.appliesDeletions) return out;
      const prefix = slotKey(codec.domain, '');
      for (const [slot, entry] of meta.entities) {
        if (!slot.startsWith(prefix) || entry.hash === 'deleted') continue;
        const id = slot.slice(prefix.length);
        if (!entities.has(id)) out.push(newMutation(meta, codec.domain, id, null, entry.revision));
      }
      return out;
    };
    for (const codec of CODECS) {
      const local = localSplits.get(codec);
      const earlier = recheck?.get(codec);
      const only = earlier && local?.changed ? new Set([...earlier, ...local.changed]) : null;
      initial.push(...entityMutations(codec, local?.entities ?? null, only));
    }

    const useOutbox = [core.queueSyncMutations, core.pendingSyncMutations, core.acknowledgeSyncMutations, core.failSyncMutations].every(
      (member) => typeof member === 'function',
    );
    // Labels of the changes too large to send: they stay behind, the others go on.
    const heldBack = new Set<string>();
    const holdBack = (mutation: SyncMutation) => heldBack.add(`${mutation.domain}:${mutation.entity_id}`);
    /** Queues the mutations the outbox takes, holds back the others; answers those queued. */
    const queue = async (mutations: readonly SyncMutation[]): Promise<SyncMutation[]> => {
      const fitting: SyncMutation[] = [];
      for (const mutation of mutations) {
        if (tooLargeToQueue(mutation)) holdBack(mutation);
        else fitting.push(mutation);
      }
      if (useOutbox) {
        for (const chunk of chunks(fitting, OUTBOX_CHUNK)) await core.queueSyncMutations(chunk as unknown as JsonRecord[]);
      }
      return fitting;
    };
    const sent = new Set<string>();
    const refill = async (): Promise<SyncMutation[]> => {
      const pending = (await core.pendingSyncMutations(OUTBOX_CHUNK)).flatMap((item) => mutationFrom(item) ?? []);
      return pending.filter((mutation) => !sent.has(mutation.mutation_id));
    };

    let uploaded = 0;
    let downloaded = 0;
    let conflicts = 0;
    const conflictLabels: string[] = [];
    let serverTime = Math.floor(now() / 1000);

    /**
     * One request; a failure marks the sent mutations failed, records it and ends the run, except
     * for one mutation refused as too large: it is held back (null) and the run goes on.
     */
    const exchange = async (cursor: number, batch: SyncMutation[]): Promise<SyncResponse | null> => {
      batch.forEach((mutation) => sent.add(mutation.mutation_id));
      let response: SyncResponse;
      try {
        response = responseFrom(
          await syncV2({ device_id: meta.deviceId, device_name: identity.name, cursor, mutations: batch as unknown as JsonRecord[] }),
        );
      } catch (error) {
        const message = error instanceof Error ? error.message : String(error);
        const ids = batch.map((mutation) => mutation.mutation_id);
        if (useOutbox && ids.length > 0) await core.failSyncMutations(ids, message);
        const [single] = batch;
        if (single && batch.length === 1 && refusedAsTooLarge(message)) {
          holdBack(single);
          return null;
        }
        const pending = useOutbox ? await pendingCount() : batch.length;
        await core.recordSyncActivity?.('failure', { message, pending });
        throw new RunFailure(message);
      }
      uploaded += response.accepted.length;
      conflicts += response.conflicts.length;
      for (const conflict of response.conflicts) {
        if (conflict.current) conflictLabels.push(`${conflict.current.domain}:${conflict.current.entity_id}`);
      }
      const done = [...response.accepted, ...response.conflicts.map((conflict) => conflict.mutation_id)];
      if (useOutbox && done.length > 0) {
        for (const chunk of chunks(done, OUTBOX_CHUNK)) await core.acknowledgeSyncMutations(chunk);
      }
      serverTime = response.server_time;
      return response;
    };

    const incomingOf = (response: SyncResponse): SyncEntity[] => {
      const incoming = [...response.changes];
      for (const { current } of response.conflicts) {
        if (!current) continue;
        const known = incoming.some(
          (entity) => entity.domain === current.domain && entity.entity_id === current.entity_id && entity.revision === current.revision,
        );
        if (!known) incoming.push(current);
      }
      return incoming.sort((left, right) => left.revision - right.revision);
    };

    // Values computed in this run, per store; entities of entity domains set aside per slot.
    const computed: Texts = new Map();
    const currentText = (key: string) => (computed.has(key) ? (computed.get(key) ?? null) : textOf(key));
    const setAside = new Map<string, SyncEntity>();
    const followUps = new Map<string, SyncMutation>();
    const codecOf = (domain: string) => CODECS.find((codec) => codec.domain === domain);

    const takeWholeStore = (entity: SyncEntity) => {
      const key = entity.domain;
      const local = currentText(key);
      const entry = meta.entities.get(slotKey(key, SNAPSHOT));
      const changed = !entry || entry.hash !== contentHash(local);
      const remote = entity.deleted ? null : entity.value;
      let next: string | null;
      if (entity.deleted) next = changed ? local : null;
      else if (local === null || !changed || local === remote) next = remote;
      else next = mergeStoreTexts(key, local, remote ?? '{}');
      computed.set(key, next);
      meta.entities.set(slotKey(key, SNAPSHOT), { revision: entity.revision, hash: contentHash(next) });
      if (entity.device_id !== meta.deviceId) downloaded += 1;
      if (key !== KNOWLEDGE_KEY && contentHash(next) !== contentHash(remote)) {
        followUps.set(slotKey(key, SNAPSHOT), newMutation(meta, key, SNAPSHOT, next, entity.revision));
      }
    };

    const take = (entity: SyncEntity) => {
      if (codecOf(entity.domain)) setAside.set(slotKey(entity.domain, entity.entity_id), entity);
      else if (entity.entity_id === SNAPSHOT && (STORE_KEYS as readonly string[]).includes(entity.domain)) takeWholeStore(entity);
    };

    // The exchange: initial mutations (and earlier undelivered ones) out, changes in.
    const queued = await queue(initial);
    if (unreachable !== undefined) {
      await core.recordSyncActivity?.('failure', { message: unreachable, pending: useOutbox ? await pendingCount() : queued.length });
      throw new RunFailure(unreachable);
    }
    let list = useOutbox ? await refill() : queued;
    let cursor = meta.cursor;
    for (;;) {
      const response = await exchange(cursor, takeRequest(list));
      if (response) {
        incomingOf(response).forEach(take);
        cursor = response.cursor;
      }
      if (list.length === 0 && useOutbox) list = await refill();
      // After a held-back mutation, a request still reads the changes.
      if (response && !response.has_more && list.length === 0) break;
    }

    // Entities: the later of two edits stands; a local one that stands is sent again.
    for (const codec of CODECS) {
      const entities = [...setAside.values()].filter((entity) => entity.domain === codec.domain);
      const text = currentText(codec.storeKey);
      const local = computed.has(codec.storeKey) ? splitAgain(codec, text) : (localSplits.get(codec)?.entities ?? null);
      if (entities.length === 0 || (!local && text !== null)) continue;
      const changes = new Map<string, string | null>();
      for (const entity of entities) {
        const slot = slotKey(codec.domain, entity.entity_id);
        const mine = local?.get(entity.entity_id) ?? null;
        const remote = entity.deleted ? null : entity.value;
        if (entity.device_id !== meta.deviceId) downloaded += 1;
        if (remote === mine) {
          setEntry(codec.domain, entity.entity_id, { revision: entity.revision, hash: contentHash(mine) });
          continue;
        }
        const changedHere = meta.entities.get(slot)?.hash !== contentHash(mine);
        const keepLocal =
          mine !== null &&
          (remote === null ? changedHere || !codec.appliesDeletions : changedHere && codec.time(mine, 0) > codec.time(remote, entity.updated_at));
        if (keepLocal) {
          setEntry(codec.domain, entity.entity_id, { revision: entity.revision, hash: contentHash(mine) });
          followUps.set(slot, newMutation(meta, codec.domain, entity.entity_id, mine, entity.revision));
        } else if (remote !== null || codec.appliesDeletions) {
          setEntry(codec.domain, entity.entity_id, { revision: entity.revision, hash: contentHash(remote) });
          changes.set(entity.entity_id, remote);
        }
      }
      if (changes.size === 0) continue;
      const next = codec.applyChanges(text, changes);
      if (next === null || next === text) continue;
      computed.set(codec.storeKey, next);
      // What the store now holds may read back differently from what came in: that goes out too.
      for (const mutation of entityMutations(codec, splitAgain(codec, next))) followUps.set(slotKey(mutation.domain, mutation.entity_id), mutation);
    }

    // Follow-ups out in the same run. The main exchange's cursor stays: changes other devices
    // made meanwhile are read by the next run instead of being passed over.
    if (followUps.size > 0) {
      const outgoing = await queue([...followUps.values()]);
      const sending = useOutbox ? await refill() : outgoing;
      while (sending.length > 0) {
        const batch = takeRequest(sending);
        const response = await exchange(cursor, batch);
        if (!response) continue;
        const accepted = new Set(response.accepted);
        for (const mutation of batch) {
          if (!accepted.has(mutation.mutation_id)) continue;
          const echo = response.changes.find((entity) => entity.domain === mutation.domain && entity.entity_id === mutation.entity_id);
          if (echo && echo.value === mutation.value) {
            setEntry(mutation.domain, mutation.entity_id, { revision: echo.revision, hash: contentHash(mutation.value) });
          }
        }
      }
    }

    // Apply: only stores whose text changed, and only if nobody wrote them during the run.
    const replaced = new Map([...computed].filter(([key, value]) => value !== textOf(key)));
    const undo: Record<string, string | null> = {};
    for (const key of replaced.keys()) undo[key] = textOf(key);
    for (const key of replaced.keys()) {
      if ((await readText(core, key)) !== textOf(key)) {
        throw new RunFailure('A store changed during synchronization; nothing was applied');
      }
    }
    await writeStores(core, replaced);

    for (const key of STORE_KEYS) {
      const slot = slotKey(key, SNAPSHOT);
      const entry = meta.entities.get(slot);
      if (entry && !CODECS.some((codec) => codec.domain === key)) meta.entities.set(slot, { ...entry, hash: contentHash(currentText(key)) });
    }
    meta.cursor = cursor;
    metaStore.save(meta);
    const sentIds = (domain: string) => [...initial, ...followUps.values()].filter((mutation) => mutation.domain === domain).map((mutation) => mutation.entity_id);
    recheckAfter = { entities: meta.entities, ids: new Map() };
    for (const codec of CODECS) {
      const later = laterChanges.has(codec) ? laterChanges.get(codec) : new Set<string>();
      if (later) recheckAfter.ids.set(codec, new Set([...later, ...(touched.get(codec.domain) ?? []), ...sentIds(codec.domain)]));
    }

    summary = { updatedAt: serverTime, conflicts, uploaded, downloaded, heldBack: heldBack.size };
    const pending = await pendingCount();
    await core.recordSyncActivity?.(conflicts > 0 ? 'conflict' : 'success', {
      uploaded,
      downloaded,
      conflicts,
      entities: conflictLabels,
      pending,
      updatedAt: serverTime,
      ...(heldBack.size > 0 ? { heldBack: [...heldBack] } : {}),
      ...(replaced.size > 0 ? { undo } : {}),
    });
    status('success', pending);
    return serverTime;
  };

  const runV1 = async (bridge: NoxBridge): Promise<number | null> => {
    const texts = await readTexts(bridge.storage);
    const local: Record<string, string> = {};
    for (const [key, text] of texts) if (text !== null) local[key] = text;
    const answer = await bridge.account.sync(local);
    const records = typeof answer.records === 'object' && answer.records !== null ? (answer.records as Record<string, unknown>) : {};
    const incoming = new Map<string, string | null>();
    for (const [key, value] of Object.entries(records)) {
      if (typeof value === 'string' && texts.has(key) && texts.get(key) === null) incoming.set(key, value);
    }
    await writeStores(bridge.storage, incoming);
    const updatedAt = typeof answer.updated_at === 'number' ? answer.updated_at : null;
    summary = { updatedAt, conflicts: 0, uploaded: Object.keys(local).length, downloaded: incoming.size, heldBack: 0 };
    status('success', 0);
    return updatedAt;
  };

  const runOnce = async (): Promise<number | null> => {
    const bridge = options.bridge();
    if (!bridge?.storage?.get || !bridge.account?.profile) return null;
    status('syncing', await pendingCount().catch(() => 0));
    try {
      let profile: JsonRecord | null;
      try {
        profile = await bridge.account.profile();
      } catch (error) {
        // The service is out of reach: the changes still go into the outbox of the account
        // synchronised last, so that they leave with the next run that reaches it.
        const account = storedAccount(storage);
        if (account !== null && typeof bridge.account.syncV2 === 'function') {
          await runV2(bridge, account, error instanceof Error ? error.message : String(error));
        }
        throw error;
      }
      const email = profile && typeof profile.email === 'string' ? profile.email.toLowerCase() : null;
      if (!email) {
        status('idle', 0);
        return null;
      }
      return typeof bridge.account.syncV2 === 'function' ? await runV2(bridge, email) : await runV1(bridge);
    } catch (error) {
      const message = error instanceof Error ? error.message : String(error);
      status('error', await pendingCount().catch(() => 0), message);
      throw error instanceof RunFailure ? new Error(message) : error;
    }
  };

  return {
    /** One run at a time: a call during a run joins it. */
    run(): Promise<number | null> {
      running ??= runOnce().finally(() => {
        running = null;
      });
      return running;
    },
    summary: (): SyncSummary => ({ ...summary }),
    pendingCount: () => pendingCount().catch(() => 0),
    async activity(): Promise<JsonRecord[]> {
      const core = options.bridge()?.storage;
      return typeof core?.syncActivity === 'function' ? await core.syncActivity() : [];
    },
    /** Restores the stores as the newest run that replaced any found them; false when none did. */
    async undoLastRun(): Promise<boolean> {
      const core = options.bridge()?.storage;
      if (!core?.syncActivity) return false;
      const entries = await core.syncActivity();
      const entry = entries.find((item) => {
        const detail = item.detail as Record<string, unknown> | null | undefined;
        return typeof detail?.undo === 'object' && detail.undo !== null;
      });
      if (!entry) return false;
      const undo = (entry.detail as { undo: Record<string, unknown> }).undo;
      const values = new Map<string, string | null>();
      for (const [key, value] of Object.entries(undo)) {
        if (typeof value === 'string' || value === null) values.set(key, value);
      }
      await writeStores(core, values);
      return true;
    },
    device,
  };
}

export type SyncEngine = ReturnType<typeof createSyncEngine>;
