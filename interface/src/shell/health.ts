// Service health probe and the state the frame shows for it.

import { create } from 'zustand';
import { api, type ApiClient } from './apiClient';
import { PRODUCT_VERSION, SUPPORTED_API_SCHEMA_VERSIONS } from './config';

export interface HealthState {
  state: 'checking' | 'ready' | 'degraded';
  fallback: boolean;
  quests: number;
  productVersion?: string;
  apiSchemaVersion?: number;
}

export const CLIENT_IDENTITY = { productVersion: PRODUCT_VERSION, apiSchemaVersions: SUPPORTED_API_SCHEMA_VERSIONS };

const DEGRADED: HealthState = { state: 'degraded', fallback: false, quests: 0 };

interface ReadyAnswer {
  product_version?: unknown;
  api_schema_version?: unknown;
  knowledge?: { fallback_available?: unknown };
}

export async function probeHealth(client: Pick<ApiClient, 'request'>): Promise<HealthState> {
  try {
    const ready = await client.request<ReadyAnswer | null>('/ready', { timeoutMs: 3500 });
    const productVersion = ready?.product_version;
    const schema = ready?.api_schema_version;
    if (typeof productVersion !== 'string' || productVersion === '' || !SUPPORTED_API_SCHEMA_VERSIONS.includes(schema as number)) {
      throw new Error('API schema is incompatible with this desktop client');
    }
    const graph = await client.request<{ nodes?: unknown } | null>('/v1/knowledge/quests/graph?lang=en&mode=regular', {
      timeoutMs: 8000,
    });
    if (!Array.isArray(graph?.nodes) || graph.nodes.length < 100) throw new Error('knowledge graph is unavailable');
    return {
      state: 'ready',
      fallback: Boolean(ready?.knowledge?.fallback_available),
      quests: graph.nodes.length,
      productVersion,
      apiSchemaVersion: schema as number,
    };
  } catch {
    // The reason is not shown; the frame only switches to offline mode.
    return DEGRADED;
  }
}

export const useHealth = create<HealthState>()(() => ({ state: 'checking', fallback: false, quests: 0 }));

export async function refreshHealth(client: Pick<ApiClient, 'request'> = api): Promise<void> {
  useHealth.setState(await probeHealth(client), true);
}
