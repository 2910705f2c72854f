import { describe, expect, it } from 'vitest';
import { communityCatalogFromFiles, INVALID_CATALOG_RESPONSE, ITEM_LIST_MISSING, loadCommunityCatalog } from './communityCatalog';

const id = (n: number) => n.toString(16).padStart(24, '0');
const PRAPOR = '54cb50c76803fa8b248b4571';
const THERAPIST = '54cb57776803fa99248b456e';

const items = {
  data: {
    items: {
      [id(1)]: { id: id(1), name: 'Bolts', iconLink: 'https://img/1.webp', avg24hPrice: 9000, lastLowPrice: null, width: 1, height: 1,
        sellToTrader: [{ trader: PRAPOR, priceRUB: 4000 }, { trader: THERAPIST, priceRUB: 5000 }, { trader: 'x', priceRUB: null }] },
      [id(2)]: { id: id(2), name: 'LEDX', iconLink: 'https://img/2.webp', avg24hPrice: 900000, lastLowPrice: 850000, sellToTrader: [] },
      [id(3)]: { id: id(3), name: 'No icon', iconLink: null, avg24hPrice: 1 },
      [id(4)]: { id: id(4), iconLink: 'https://img/4.webp', width: 2, height: 3, sellToTrader: [{ trader: PRAPOR, priceRUB: 7 }] },
    },
  },
};
const itemNames = { data: { [`${id(1)} Name`]: 'Болты' } };
const traderNames = { data: { [`${THERAPIST} Nickname`]: 'Терапевт', [`${PRAPOR} Nickname`]: 'Прапор' } };

describe('community fallback catalogue', () => {
  it('turns every item with an icon into a catalogue item, most valuable first', () => {
    const catalog = communityCatalogFromFiles(items, itemNames, traderNames, 10);
    expect(catalog.items.map((item) => item.id)).toEqual([id(2), id(1), id(4)]);
    expect(catalog.total).toBe(3);
    expect(catalog.version).toBe(`json-3-${id(2)}-${id(1)}-${id(4)}`);
    expect(catalog.items[1]).toEqual({
      id: id(1), name: 'Болты', icon_url: 'https://img/1.webp', width: 1, height: 1,
      // No last low price: the 24-hour average stands in as the flea price.
      avg_24h_price: 9000, flea_price: 9000, best_trader_price: 5000, best_trader_name: 'Терапевт',
    });
    expect(catalog.items[0]).toMatchObject({ name: 'LEDX', flea_price: 850000, width: 1, height: 1, best_trader_price: null, best_trader_name: null });
    // Without any name the id is the name; a trader price is the only value.
    expect(catalog.items[2]).toMatchObject({ name: id(4), width: 2, height: 3, flea_price: null, best_trader_price: 7, best_trader_name: 'Прапор' });
  });

  it('keeps the first `limit` items but names its version and total after all of them', () => {
    const catalog = communityCatalogFromFiles(items, itemNames, traderNames, 1);
    expect(catalog.items.map((item) => item.id)).toEqual([id(2)]);
    expect(catalog).toMatchObject({ total: 3, version: `json-3-${id(2)}-${id(1)}-${id(4)}` });
  });

  it('names only the first 12 ids in its version', () => {
    const many = Object.fromEntries(Array.from({ length: 14 }, (_, n) => [id(n), { id: id(n), iconLink: 'i', avg24hPrice: 100 - n }]));
    const catalog = communityCatalogFromFiles({ data: { items: many } }, { data: {} }, { data: {} }, 100);
    expect(catalog.version).toBe(['json', 14, ...Array.from({ length: 12 }, (_, n) => id(n))].join('-'));
  });

  it.each([
    ['a list instead of an object', [], INVALID_CATALOG_RESPONSE],
    ['no answer', null, INVALID_CATALOG_RESPONSE],
    ['no data', {}, 'invalid dataset'],
    ['data without items', { data: {} }, ITEM_LIST_MISSING],
  ])('refuses an item file with %s', (_name, file, message) => {
    expect(() => communityCatalogFromFiles(file, itemNames, traderNames, 10)).toThrow(message);
  });

  it('refuses a localisation file without data', () => {
    expect(() => communityCatalogFromFiles(items, {}, traderNames, 10)).toThrow('invalid dataset');
  });
});

describe('fetching the community files', () => {
  it('gives up on a host that never answers', async () => {
    const { createServer } = await import('node:http');
    const silent = createServer(() => {});
    await new Promise<void>((done) => silent.listen(0, '127.0.0.1', done));
    const base = `http://127.0.0.1:${(silent.address() as { port: number }).port}`;
    try {
      await expect(loadCommunityCatalog('en', 10, { dataUrl: base, imageUrl: base }, 100)).rejects.toThrow();
    } finally {
      silent.closeAllConnections();
      silent.close();
    }
  });
});
