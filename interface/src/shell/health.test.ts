import { describe, expect, it } from 'vitest';
import { probeHealth } from './health';

function service(ready: unknown, nodes: number | null) {
  const paths: string[] = [];
  return {
    paths,
    client: {
      request: <T>(path: string) => {
        paths.push(path);
        const body = path === '/ready' ? ready : nodes === null ? {} : { nodes: Array.from({ length: nodes }, () => ({})) };
        return Promise.resolve(body as T);
      },
    },
  };
}

const okReady = { product_version: '3.4.2', api_schema_version: 1, knowledge: { fallback_available: true } };

describe('health probe', () => {
  it('is ready with the quest count and fallback flag', async () => {
    await expect(probeHealth(service(okReady, 120).client)).resolves.toEqual({
      state: 'ready', fallback: true, quests: 120, productVersion: '3.4.2', apiSchemaVersion: 1,
    });
  });

  it.each([
    ['schema version 2', { ...okReady, api_schema_version: 2 }, 120],
    ['empty product version', { ...okReady, product_version: '' }, 120],
    ['a graph of 99 nodes', okReady, 99],
    ['a graph without nodes', okReady, null],
  ])('is degraded for %s', async (_case, ready, nodes) => {
    await expect(probeHealth(service(ready, nodes).client)).resolves.toEqual({ state: 'degraded', fallback: false, quests: 0 });
  });

  it('does not ask for the graph when the schema is incompatible', async () => {
    const { client, paths } = service({ ...okReady, api_schema_version: 2 }, 120);
    await probeHealth(client);
    expect(paths).toEqual(['/ready']);
  });
});
