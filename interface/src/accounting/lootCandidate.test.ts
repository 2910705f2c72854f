import { describe, expect, it } from 'vitest';
import type { CatalogItem } from './catalogItem';
import { candidateFromCatalog, withDurability, withInnerCells, withQuantity } from './lootCandidate';
import { CATALOG_SOURCE, itemValue } from './lootItem';

const catalogItem: CatalogItem = {
  id: '5c0e874186f7745dc7616606',
  name: 'Maska-1SCh bulletproof helmet',
  icon_url: null,
  category: 'Headwear',
  width: 2,
  height: 2,
  avg_24h_price: 90_000,
  flea_price: null,
  best_trader_price: 41_000,
  best_trader_name: 'Ragman',
};

describe('found item', () => {
  it('takes the default value, the prices and the catalogue source from the search result', () => {
    const candidate = candidateFromCatalog(catalogItem);
    expect(candidate).toMatchObject({
      itemId: catalogItem.id, width: 2, height: 2, value: 90_000, source: CATALOG_SOURCE, stackCount: 1,
      traderPrice: 41_000, traderName: 'Ragman', category: 'Headwear',
    });
    expect(candidate).not.toHaveProperty('fleaPrice');
    expect(candidateFromCatalog(catalogItem).id).not.toBe(candidate.id);
    // Not found in raid: the trader's price is what it is worth.
    expect(itemValue(candidate)).toBe(41_000);
  });

  it.each<[number, number]>([[0, 1], [3.4, 3], [12_000, 9_999], [NaN, 1]])('quantity %d becomes %d', (quantity, stack) => {
    expect(withQuantity(candidateFromCatalog(catalogItem), quantity).stackCount).toBe(stack);
  });

  it('counts durability only against a maximum above zero', () => {
    const candidate = candidateFromCatalog(catalogItem);
    expect(itemValue(withDurability(candidate, 20, 40))).toBe(20_500);
    const noMaximum = withDurability(candidate, 20, 0);
    expect(noMaximum).not.toHaveProperty('maxDurability');
    expect(itemValue(noMaximum)).toBe(41_000);
    expect(withDurability(withDurability(candidate, 20, 40), null, null)).toEqual(candidate);
  });

  it.each<[number, { width: number; height: number } | undefined]>([
    [0, undefined],
    [1, { width: 1, height: 1 }],
    [5, { width: 3, height: 2 }],
    [9, { width: 3, height: 3 }],
    [10, { width: 4, height: 3 }],
    [999, { width: 23, height: 22 }],
  ])('%d inner cells give the inner grid %o', (innerCells, grid) => {
    const candidate = withInnerCells(withInnerCells(candidateFromCatalog(catalogItem), 7), innerCells);
    expect(candidate.containerGrid).toEqual(grid);
    expect(candidate.internalCapacity).toBe(grid ? Math.min(innerCells, 500) : undefined);
  });
});
