// @vitest-environment jsdom
import { createServer, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from 'vitest';
import { createApiClient } from '../shell/apiClient';
import type * as GraphLoader from './graphLoader';
import type * as KnowledgeViewStore from './knowledgeViewStore';

const TRADER = '54cb50c76803fa8b248b4571';
const SKIER = '58330581ace78e27b8b10cee';

function graphFor(language: string) {
  return {
    source: 'nox', revision: `rev-${language}`, generated_at: '2026-01-01T00:00:00Z', game_version: '1', game_mode: 'regular', language,
    nodes: [
      // An older answer names the trader by its id alone; the service sends name, id and picture.
      { id: 'q1', name: `Quest ${language}`, trader: TRADER, objectives: [{ id: 'o1', description: 'Go' }] },
      { id: 'q2', name: 'Quest 2', trader: '滑雪者', trader_id: SKIER, trader_icon_url: 'http://service/skier.webp' },
    ],
    edges: [],
  };
}

// A real loopback server: the graph per language (with an optional delay), the localisation files
// under the community address the core configures (not the account service's own mirror), and a
// switch that makes every answer fail.
const state = { failing: false, delays: {} as Record<string, number> };
let server: Server;
let base = '';
let graphCacheKey: typeof GraphLoader.graphCacheKey;
let loadQuestGraph: typeof GraphLoader.loadQuestGraph;
let normalizeGraph: typeof GraphLoader.normalizeGraph;
let useKnowledgeView: typeof KnowledgeViewStore.useKnowledgeView;

beforeAll(async () => {
  server = createServer((req, res) => {
    const url = new URL(req.url ?? '/', 'http://x');
    const send = (status: number, body: unknown) => {
      res.writeHead(status, { 'content-type': 'application/json', 'access-control-allow-origin': '*' });
      res.end(JSON.stringify(body));
    };
    if (state.failing) return send(503, { error: { message: 'down' } });
    if (url.pathname === '/v1/knowledge/quests/graph') {
      const lang = url.searchParams.get('lang') ?? 'en';
      setTimeout(() => send(200, graphFor(lang)), state.delays[lang] ?? 0);
      return;
    }
    if (url.pathname === `/gamedata/regular/traders_en`) {
      return send(200, { data: { [`${TRADER} Nickname`]: 'Prapor', [`${SKIER} Nickname`]: 'Skier' } });
    }
    if (url.pathname.startsWith('/gamedata/regular/')) return send(200, { data: {} });
    send(404, {});
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}`;
  // The core tells the page its addresses before any module reads them.
  Object.assign(globalThis, { __NOX_RUNTIME__: { gamedataUrl: `${base}/gamedata`, gamedataImagesUrl: `${base}/pictures` } });
  vi.resetModules();
  ({ graphCacheKey, loadQuestGraph, normalizeGraph } = await import('./graphLoader'));
  ({ useKnowledgeView } = await import('./knowledgeViewStore'));
});

afterAll(() => {
  server.close();
  delete (globalThis as { __NOX_RUNTIME__?: unknown }).__NOX_RUNTIME__;
});
beforeEach(() => {
  localStorage.clear();
  state.failing = false;
  state.delays = {};
});

const client = () => createApiClient(base, () => {});

describe('loading the quest graph', () => {
  it('localises the answer from the configured community address and keeps it as the one cached copy', async () => {
    const { graph, fromCache } = await loadQuestGraph({ language: 'en', client: client() });
    expect(fromCache).toBe(false);
    expect(graph.nodes.map((node) => [node.trader, node.trader_id, node.trader_icon_url])).toEqual([
      ['Prapor', TRADER, `${base}/pictures/${TRADER}.webp`],
      ['Skier', SKIER, `${base}/pictures/${SKIER}.webp`],
    ]);
    await expect.poll(() => localStorage.getItem(graphCacheKey('en', 'regular'))).not.toBeNull();
    expect(JSON.parse(localStorage.getItem(graphCacheKey('en', 'regular')) ?? '{}')).toMatchObject({ graph: { revision: 'rev-en' } });
  });

  it('falls back to the cached graph, and fails only without one', async () => {
    state.failing = true;
    await expect(loadQuestGraph({ language: 'ru', client: client() })).rejects.toMatchObject({ code: 'server' });
    localStorage.setItem(graphCacheKey('ru', 'regular'), JSON.stringify({ cachedAt: '', graph: graphFor('ru') }));
    const { graph, fromCache } = await loadQuestGraph({ language: 'ru', client: client() });
    expect(fromCache).toBe(true);
    // No entity index either: names and ids stay as they came.
    expect([graph.revision, graph.nodes[0]?.trader]).toEqual(['rev-ru', TRADER]);
  });

  it('a later load supersedes an earlier one that answers last', async () => {
    state.delays = { ru: 300 };
    const view = useKnowledgeView.getState();
    const first = view.load('ru', { client: client() });
    const second = view.load('en', { client: client() });
    await Promise.all([first, second]);
    expect(useKnowledgeView.getState().graph?.revision).toBe('rev-en');
    expect(useKnowledgeView.getState().selectedId).toBe('q1');
  });

  it.each([
    ['not an object', 'text', null],
    ['nodes missing', { edges: [] }, null],
  ])('refuses a graph that is %s', (_name, value, expected) => {
    expect(normalizeGraph(value)).toBe(expected);
  });

  it('fills what a sparse node lacks and drops malformed entries', () => {
    const graph = normalizeGraph({ nodes: [{ id: 'a' }, { name: 'no id' }, 3], edges: [{ source: 'a' }, { source: 'a', target: 'b' }] });
    expect(graph?.nodes).toEqual([
      { id: 'a', name: 'a', trader: '', map: null, min_player_level: null, experience: 0, prerequisites: [], objectives: [], finish_rewards: {} },
    ]);
    expect(graph?.edges).toEqual([{ source: 'a', target: 'b' }]);
  });
});
