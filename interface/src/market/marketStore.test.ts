// The market view's loading flow against the project's own service and its sample world.

import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { normalizeCatalogItems, type CatalogItem } from '../accounting/catalogItem';
import { ApiError } from '../shell/apiClient';
import type { ResourceMode } from '../preferences/preferences';
import { createMarketStore, MAX_MATCHES, pickMatch, type MarketStore } from './marketStore';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import { recordingClient, type RecordingClient } from './recordingClient';

let service: NoxService;
/** Catalogue items with a price series, most valuable first. */
let priced: CatalogItem[];
/** An item the service knows but has no price history for. */
let unpriced: CatalogItem;

beforeAll(async () => {
  service = await startNoxService([]);
  const answer: unknown = await (await fetch(`${service.url}/v1/knowledge/items/catalog?lang=en&mode=regular&limit=6000`)).json();
  const items = normalizeCatalogItems((answer as { items: unknown }).items);
  priced = items.filter((item) => item.flea_price !== null);
  unpriced = items.find((item) => item.flea_price === null) as CatalogItem;
  expect(priced.length).toBeGreaterThan(2);
  expect(unpriced).toBeDefined();
}, 90_000);

afterAll(() => service?.close());

let client: RecordingClient;
let mode: ResourceMode;
let market: MarketStore;

beforeEach(() => {
  client = recordingClient(service.url);
  mode = 'optimized';
  market = createMarketStore({ client, resourceMode: () => mode, gameLanguage: () => 'en', searchDelayMs: 250 });
});

const paths = (part: string) => client.sent.map((request) => request.path).filter((path) => path.includes(part));
const settled = (check: () => boolean, timeoutMs = 10_000) =>
  expect.poll(check, { timeout: timeoutMs, interval: 20 }).toBe(true);

describe('market loading against the service', () => {
  it('searches after a pause, loads the picked item at once and shows its trend and seasons', async () => {
    const target = priced[0] as CatalogItem;
    market.getState().type(target.name.slice(0, 1));
    market.getState().type(target.name.slice(0, 3));
    market.getState().type(target.name);
    await settled(() => market.getState().matches.length > 0);
    // Only the last text was searched, once.
    expect(paths('/v1/knowledge/items?')).toEqual([`/v1/knowledge/items?${new URLSearchParams({ q: target.name, lang: 'en', mode: 'regular' })}`]);
    expect(market.getState().matches.length).toBeLessThanOrEqual(MAX_MATCHES);
    const match = market.getState().matches.find((item) => item.id === target.id) as CatalogItem;
    const picked = market.getState().choose(match);
    expect(market.getState()).toMatchObject({ query: target.name, itemId: target.id, matches: [], loading: true });
    await picked;
    const state = market.getState();
    expect(state.status).toBeNull();
    expect(state.error).toBeNull();
    expect(state.trend?.item_name).toBe(target.name);
    expect(state.trend?.history.length).toBeGreaterThan(0);
    expect(state.seasonsState).toBe('ready');
    expect(state.seasons.map((season) => season.season_id)).toEqual(['wipe-16', 'wipe-17']);
    expect(state.seasons[0]?.points[0]?.price_index).toBe(100);
    expect(paths('/trend')).toEqual([`/v1/market/items/${target.id}/trend?mode=regular&season_id=current-wipe&forecast_hours=24`]);
    expect(paths('/seasons')).toEqual([`/v1/market/items/${target.id}/seasons?mode=regular`]);
    // The picked name in the field is not searched again.
    expect(paths('/v1/knowledge/items?')).toHaveLength(1);

    // The season select offers the item's seasons; choosing one loads the trend there.
    expect(state.seasonOptions).toEqual(['current-wipe', 'wipe-17', 'wipe-16']);
    await market.getState().setSeason('wipe-16');
    expect(market.getState().trend).not.toBeNull();
    expect(paths('/trend').at(-1)).toBe(`/v1/market/items/${target.id}/trend?mode=regular&season_id=wipe-16&forecast_hours=24`);
    expect(market.getState().seasonOptions).toEqual(['current-wipe', 'wipe-17', 'wipe-16']);
  });

  it('builds from the typed text alone, preferring the exact name over the first match', async () => {
    const target = priced[1] as CatalogItem;
    market.getState().type(target.name.toUpperCase());
    await market.getState().build();
    expect(market.getState().item?.id).toBe(target.id);
    expect(market.getState().trend?.item_name).toBe(target.name);
  });

  it('stops with "Market dynamics" when nothing matches the text', async () => {
    market.getState().type('zzzz no such item qqqq');
    await market.getState().build();
    expect(market.getState().status).toEqual({ key: 'marketDynamics' });
    expect(paths('/trend')).toEqual([]);
  });

  it('asks for no seasons in lite mode', async () => {
    mode = 'lite';
    await market.getState().load((priced[0] as CatalogItem).id, 'current-wipe');
    expect(market.getState().trend).not.toBeNull();
    expect(market.getState().seasonsState).toBe('lite');
    expect(paths('/seasons')).toEqual([]);
  });

  it('lets the later of two loads win and aborts the earlier request', async () => {
    const [first, second] = priced as [CatalogItem, CatalogItem];
    const earlier = market.getState().load(first.id, 'current-wipe');
    const later = market.getState().load(second.id, 'current-wipe');
    await Promise.all([earlier, later]);
    expect(market.getState().trend?.item_name).toBe(second.name);
    const [firstRequest, secondRequest] = client.sent.filter((request) => request.path.includes('/trend'));
    expect(firstRequest?.signal?.aborted).toBe(true);
    expect(secondRequest?.signal?.aborted).toBe(false);
    expect(paths('/seasons')).toEqual([`/v1/market/items/${second.id}/seasons?mode=regular`]);
  });

  it('drops a running load when the user types', async () => {
    const loading = market.getState().load((priced[0] as CatalogItem).id, 'current-wipe');
    market.getState().type('x');
    await loading;
    expect(market.getState()).toMatchObject({ trend: null, item: null, itemId: '', loading: false, status: null });
  });

  it('loads an item without prices as an empty trend, not as a failure', async () => {
    await market.getState().load(unpriced.id, 'current-wipe');
    const state = market.getState();
    expect(state.error).toBeNull();
    expect(state.trend?.history).toEqual([]);
    expect(state.trend?.forecast_available).toBe(false);
    expect(state.loading).toBe(false);
  });

  it('shows a failed trend as an error with the service message, and a retry loads again', async () => {
    await market.getState().load((priced[0] as CatalogItem).id, 'no-such-season');
    let state = market.getState();
    expect(state.trend).toBeNull();
    expect(state.error).toBeInstanceOf(ApiError);
    expect((state.error as ApiError).code).toBe('not_found');
    expect(market.getState().status).toEqual({ text: 'unknown season' });
    await market.getState().retry();
    expect(paths('/trend')).toEqual([0, 1].map(() => `/v1/market/items/${(priced[0] as CatalogItem).id}/trend?mode=regular&season_id=no-such-season&forecast_hours=24`));
    state = market.getState();
    expect(state.trend).toBeNull();
    expect(state.seasonsState).toBe('idle');
  });

  it('keeps the trend when only the seasons fail, and the retry brings them', async () => {
    client.failing = '/seasons';
    await market.getState().load((priced[0] as CatalogItem).id, 'current-wipe');
    expect(market.getState().trend).not.toBeNull();
    expect(market.getState().seasonsState).toBe('failed');
    client.failing = null;
    await market.getState().retrySeasons();
    expect(market.getState().seasonsState).toBe('ready');
    expect(market.getState().seasons).toHaveLength(2);
  });

  it.each([
    ['', 'current-wipe'],
    ['   ', 'current-wipe'],
    ['5c94bbff86f7747ee735c08f', ' '],
  ])('asks to select subject and season for item "%s" and season "%s"', async (itemId, season) => {
    await market.getState().load(itemId, season);
    expect(market.getState().status).toEqual({ key: 'selectSubjectAndSeason' });
    expect(client.sent).toEqual([]);
  });

  it('opens an item link: fills the card through the search and loads the trend', async () => {
    const target = priced[2] as CatalogItem;
    await market.getState().openItemLink(target.id);
    const state = market.getState();
    // The search field names the item once the search found it, not its id.
    expect(state.query).toBe(target.name);
    expect(state.item?.id).toBe(target.id);
    expect(state.trend?.item_name).toBe(target.name);
  });
});

describe('picking a match for a typed text', () => {
  const items = [
    { id: 'a', name: 'Graphics card', short_name: 'GPU' },
    { id: 'b', name: 'Gpu holder' },
    { id: 'c', name: 'Card' },
  ] as CatalogItem[];
  it.each([
    ['card', 'c'],
    ['  gpu ', 'a'],
    ['GPU HOLDER', 'b'],
    ['graph', 'a'],
  ])('"%s" picks %s', (text, id) => {
    expect(pickMatch(items, text)?.id).toBe(id);
  });
  it('picks nothing from no matches', () => {
    expect(pickMatch([], 'card')).toBeNull();
  });
});
