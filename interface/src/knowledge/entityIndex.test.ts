// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ENTITY_CACHE_PREFIX, ENTITY_CACHE_TTL_MS, entitiesFromFile, loadEntityIndex, localizeGraph, type EntityIndex } from './entityIndex';
import { graphOf, objective, quest } from './testGraph';

const ITEM = '5449016a4bdc2d6f028b456f';
const TRADER = '54cb50c76803fa8b248b4571';
const MAP = '56f40101d2720b2a4d8b45d6';
const MISSING = 'aaaaaaaaaaaaaaaaaaaaaaaa';

const index: EntityIndex = {
  [ITEM]: { id: ITEM, name: 'Roubles', kind: 'item', icon_url: `img/${ITEM}-icon.webp` },
  [TRADER]: { id: TRADER, name: 'Prapor', kind: 'trader', icon_url: `img/${TRADER}.webp` },
  [MAP]: { id: MAP, name: 'Customs', kind: 'map', icon_url: null },
};

describe('localisation of the graph', () => {
  const graph = graphOf(
    [
      quest('q1', {
        trader: 'Прапор', trader_id: TRADER, map: MAP,
        objectives: [objective({ description: `Hand over ${ITEM} and ${MISSING} on ${MAP}`, item_ids: [ITEM], maps: [MAP, 'Woods', MISSING, MAP], required_count: 5 })],
      }),
      quest('q2', { trader: MISSING, trader_id: MISSING, map: MISSING }),
      quest('q3', { trader: 'Skier', map: 'Woods' }),
      quest('q4', { trader: '滑雪者', trader_id: MISSING, trader_icon_url: 'http://service/skier.webp' }),
    ],
    [],
    { language: 'ru' },
  );
  const [q1, q2, q3, q4] = localizeGraph(graph, index).nodes;

  it('names traders by id and maps, unknown trader ids get the text of the graph language', () => {
    expect([q1?.trader, q1?.trader_icon_url, q1?.map]).toEqual(['Prapor', `img/${TRADER}.webp`, 'Customs']);
    expect([q2?.trader, q2?.map]).toEqual(['Неизвестный игровой объект', null]);
    expect([q3?.trader, q3?.trader_icon_url, q3?.map]).toEqual(['Skier', null, 'Woods']);
    // A trader the index lacks keeps the service's name and picture.
    expect([q4?.trader, q4?.trader_icon_url]).toEqual(['滑雪者', 'http://service/skier.webp']);
  });

  it('objectives get references without maps or duplicates, names in the text, known maps once', () => {
    const [first] = q1?.objectives ?? [];
    expect(first?.description).toBe('Hand over Roubles and Неизвестный игровой объект on Customs');
    expect(first?.references).toEqual([{ ...index[ITEM], count: 5 }]);
    expect(first?.maps).toEqual(['Customs', 'Woods']);
  });
});

describe('entity index', () => {
  const source = (fetcher: typeof fetch) => ({ dataUrl: 'http://data', imageUrl: 'http://img', fetch: fetcher });
  const files: Record<string, unknown> = {
    'http://data/regular/items_en': { data: { [`${ITEM} Name`]: 'Roubles', [`${ITEM} ShortName`]: 'RUB', 'bad Name': 'x' } },
    'http://data/regular/traders_en': { data: { [`${TRADER} Nickname`]: 'Prapor' } },
    'http://data/regular/maps_en': { data: { [`${MAP} Name`]: 'Customs' } },
  };
  const serve = vi.fn(async (url: string | URL | Request) => new Response(JSON.stringify(files[String(url)]), { status: 200 }));
  const fail = vi.fn(async () => new Response('', { status: 503 }));

  afterEach(() => {
    localStorage.clear();
    serve.mockClear();
  });

  it('builds the index from the three files with icons, and caches it for a day', async () => {
    const built = await loadEntityIndex('de', source(serve as typeof fetch), undefined, 1000);
    expect(Object.keys(built).sort()).toEqual([ITEM, TRADER, MAP].sort());
    expect(built[ITEM]).toEqual({ id: ITEM, name: 'Roubles', kind: 'item', icon_url: `http://img/${ITEM}-icon.webp` });
    expect(built[TRADER]?.icon_url).toBe(`http://img/${TRADER}.webp`);
    expect(serve).toHaveBeenCalledTimes(3);
    await loadEntityIndex('en', source(serve as typeof fetch), undefined, 1000 + ENTITY_CACHE_TTL_MS - 1);
    expect(serve).toHaveBeenCalledTimes(3);
    await loadEntityIndex('en', source(serve as typeof fetch), undefined, 1000 + ENTITY_CACHE_TTL_MS);
    expect(serve).toHaveBeenCalledTimes(6);
  });

  it('falls back to an old cache, else the failure stands; unreadable entries are deleted', async () => {
    await expect(loadEntityIndex('en', source(fail as typeof fetch))).rejects.toThrow('HTTP 503');
    localStorage.setItem(`${ENTITY_CACHE_PREFIX}ru`, '{broken');
    await expect(loadEntityIndex('ru', source(fail as typeof fetch))).rejects.toThrow();
    expect(localStorage.getItem(`${ENTITY_CACHE_PREFIX}ru`)).toBeNull();
    localStorage.setItem(`${ENTITY_CACHE_PREFIX}zh`, JSON.stringify({ createdAt: 0, index }));
    expect(await loadEntityIndex('zh', source(fail as typeof fetch), undefined, 10 * ENTITY_CACHE_TTL_MS)).toEqual(index);
  });

  it.each([[[]], [{ data: 3 }], [null]])('rejects the invalid dataset %j', (body) => {
    expect(() => entitiesFromFile(body, 'item', 'Name', '')).toThrow('invalid dataset');
  });
});
