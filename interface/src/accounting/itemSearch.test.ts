import { afterAll, beforeAll, afterEach, describe, expect, it, vi } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import { createApiClient } from '../shell/apiClient';
import { itemDefaultValue, itemValuePerCell, normalizeCatalogItem, type CatalogItem } from './catalogItem';
import { searchItems } from './itemSearch';
import { createItemSearchStore } from './itemSearchStore';

describe('item values', () => {
  const item = (flea: number | null, average: number | null, trader: number | null, width = 1, height = 1) => ({
    flea_price: flea, avg_24h_price: average, best_trader_price: trader, width, height,
  });
  it.each([
    ['the flea price first', item(900, 800, 700), 900],
    ['a flea price of 0 is a price', item(0, 800, 700), 0],
    ['else the 24-hour average', item(null, 800, 700), 800],
    ['else the trader price', item(null, null, 700), 700],
    ['else nothing', item(null, null, null), 0],
  ])('default value: %s', (_name, input, expected) => {
    expect(itemDefaultValue(input)).toBe(expected);
  });

  it.each([
    ['divided by the cells, rounded', item(1000, null, null, 2, 3), 167],
    ['by the average when there is no flea price', item(null, 5, null, 2, 1), 3],
    ['a broken size counts as one cell', item(50, null, null, 0, Number.NaN), 50],
  ])('value per cell: %s', (_name, input, expected) => {
    expect(itemValuePerCell(input)).toBe(expected);
  });

  it('reads an answer item into its expected form', () => {
    expect(normalizeCatalogItem({ id: 'x', width: '2', flea_price: 'cheap', change_48h_percent: 1.5, short_name: '' })).toEqual({
      id: 'x', name: 'x', icon_url: null, width: 1, height: 1, avg_24h_price: null, flea_price: null, best_trader_price: null,
      best_trader_name: null, change_48h_percent: 1.5,
    });
    expect(normalizeCatalogItem({ name: 'no id' })).toBeNull();
  });
});

describe('the search panel store', () => {
  afterEach(() => vi.useRealTimers());

  function storeWith(answer: (text: string, signal: AbortSignal) => Promise<CatalogItem[]>) {
    vi.useFakeTimers();
    const asked: string[] = [];
    const store = createItemSearchStore((text, signal) => {
      asked.push(text);
      return answer(text, signal);
    });
    return { store, asked };
  }
  const found = (id: string) => [{ id, name: id, icon_url: null, width: 1, height: 1, avg_24h_price: null, flea_price: 1, best_trader_price: null, best_trader_name: null }];

  it('asks once, 300 ms after the last keystroke, with the trimmed text', async () => {
    const { store, asked } = storeWith((text) => Promise.resolve(found(text)));
    for (const text of ['s', 'sa', 'sal', ' salt ']) {
      store.getState().setQuery(text);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(asked).toEqual([]);
    expect(store.getState().status).toBe('waiting');
    await vi.advanceTimersByTimeAsync(200);
    expect(asked).toEqual(['salt']);
    expect(store.getState()).toMatchObject({ query: ' salt ', status: 'done', results: found('salt') });
  });

  it('clears the results below 2 characters without asking', async () => {
    const { store, asked } = storeWith((text) => Promise.resolve(found(text)));
    store.getState().setQuery('gas');
    await vi.advanceTimersByTimeAsync(300);
    store.getState().setQuery(' g ');
    await vi.advanceTimersByTimeAsync(1000);
    expect(asked).toEqual(['gas']);
    expect(store.getState()).toMatchObject({ status: 'idle', results: [] });
  });

  it('lets only the latest search answer and turns a failure into an empty list', async () => {
    const { store } = storeWith((text, signal) =>
      text === 'slow'
        ? new Promise((resolve) => setTimeout(() => resolve(found('slow')), 1000)).then((value) => (signal.aborted ? [] : (value as CatalogItem[])))
        : text === 'broken' ? Promise.reject(new Error('down')) : Promise.resolve(found(text)));
    store.getState().setQuery('slow');
    await vi.advanceTimersByTimeAsync(400);
    store.getState().setQuery('fast');
    await vi.advanceTimersByTimeAsync(2000);
    expect(store.getState().results).toEqual(found('fast'));
    store.getState().setQuery('broken');
    await vi.advanceTimersByTimeAsync(300);
    expect(store.getState()).toMatchObject({ status: 'done', results: [] });
  });
});

describe('searching the service', () => {
  let service: NoxService;
  beforeAll(async () => {
    service = await startNoxService([]);
  }, 70_000);
  afterAll(() => service?.close());

  it('finds items by a part of their name in the asked language', async () => {
    const catalog = (await (await fetch(`${service.url}/v1/knowledge/items/catalog?lang=en&mode=regular&limit=5`)).json()) as { items: CatalogItem[] };
    const wanted = catalog.items[0] as CatalogItem;
    const client = createApiClient(service.url, () => {});
    const results = await searchItems(wanted.name.slice(0, 5), { client, lang: 'en', mode: 'regular' });
    expect(results.find((item) => item.id === wanted.id)).toEqual(wanted);
    await expect(searchItems('ab', { client, signal: AbortSignal.abort() })).rejects.toThrow();
  });
});
