// The exchange with the account service as the core passes it (snake_case members), read
// defensively: the core checks the members, the engine still never trusts a shape blindly.

export interface SyncMutation {
  mutation_id: string;
  domain: string;
  entity_id: string;
  base_revision: number;
  value: string | null;
  deleted: boolean;
}

export interface SyncEntity {
  domain: string;
  entity_id: string;
  value: string | null;
  revision: number;
  deleted: boolean;
  updated_at: number;
  device_id: string;
}

export interface SyncConflict {
  mutation_id: string;
  current: SyncEntity | null;
}

export interface SyncResponse {
  cursor: number;
  has_more: boolean;
  changes: SyncEntity[];
  accepted: string[];
  conflicts: SyncConflict[];
  server_time: number;
}

type Json = Record<string, unknown>;

const isObject = (value: unknown): value is Json => typeof value === 'object' && value !== null && !Array.isArray(value);
const whole = (value: unknown): number => (typeof value === 'number' && Number.isSafeInteger(value) ? value : 0);

function entityFrom(value: unknown): SyncEntity | null {
  if (!isObject(value) || typeof value.domain !== 'string' || typeof value.entity_id !== 'string') return null;
  return {
    domain: value.domain,
    entity_id: value.entity_id,
    value: typeof value.value === 'string' ? value.value : null,
    revision: whole(value.revision),
    deleted: value.deleted === true,
    updated_at: whole(value.updated_at),
    device_id: typeof value.device_id === 'string' ? value.device_id : '',
  };
}

export function responseFrom(value: unknown): SyncResponse {
  if (!isObject(value)) throw new Error('The synchronization answer is not an object');
  const list = (member: unknown) => (Array.isArray(member) ? member : []);
  return {
    cursor: whole(value.cursor),
    has_more: value.has_more === true,
    changes: list(value.changes).flatMap((item) => entityFrom(item) ?? []),
    accepted: list(value.accepted).filter((item): item is string => typeof item === 'string'),
    conflicts: list(value.conflicts).flatMap((item) =>
      isObject(item) && typeof item.mutation_id === 'string' ? [{ mutation_id: item.mutation_id, current: entityFrom(item.current) }] : [],
    ),
    server_time: whole(value.server_time),
  };
}

export function mutationFrom(value: unknown): SyncMutation | null {
  if (!isObject(value) || typeof value.mutation_id !== 'string' || typeof value.domain !== 'string' || typeof value.entity_id !== 'string') {
    return null;
  }
  const text = typeof value.value === 'string' ? value.value : null;
  return {
    mutation_id: value.mutation_id,
    domain: value.domain,
    entity_id: value.entity_id,
    base_revision: whole(value.base_revision),
    value: text,
    deleted: text === null,
  };
}

/** The mutation's size on the wire, in bytes of UTF-8. */
export function mutationBytes(mutation: SyncMutation): number {
  return new TextEncoder().encode(JSON.stringify(mutation)).length;
}
