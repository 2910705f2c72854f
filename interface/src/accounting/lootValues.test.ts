import { describe, expect, it } from 'vitest';
import { placeItems, PLACEMENT_STEP_LIMIT } from './gridPlacement';
import { containerCapacity, isProtected, itemValue, markWouldRaiseValue, saleChannel, valuePerCell, type LootItem } from './lootItem';
import { accountingTextFor, saleChannelName } from './messages';
import { lootItem as testLoot } from './testLoot';

describe('sale channel and item value', () => {
  it.each<[string, Partial<LootItem>, string, number]>([
    ['found in raid sells on the market at its flea price', { foundInRaid: true, fleaPrice: 50_000, traderPrice: 20_000 }, 'Барахолка', 50_000],
    ['without the mark only the trader counts', { fleaPrice: 50_000, traderPrice: 20_000, traderName: 'Therapist' }, 'Therapist', 20_000],
    ['a trader without a name', { traderPrice: 20_000 }, 'Торговец', 20_000],
    ['found in raid without a flea price uses the default value', { foundInRaid: true, value: 7_000, traderPrice: 6_000 }, 'Барахолка', 7_000],
    ['a better trader price beats the market', { foundInRaid: true, fleaPrice: 5_000, traderPrice: 6_000 }, 'Торговец', 6_000],
    ['no prices at all is an estimate of the default value', { value: 3_000 }, 'Оценка', 3_000],
  ])('%s', (_, extra, name, price) => {
    const channel = saleChannel(testLoot('x', extra));
    expect(saleChannelName(channel, accountingTextFor('ru'))).toBe(name);
    expect(channel.price).toBe(price);
  });

  it.each<[string, Partial<LootItem>, boolean]>([
    ['the market pays more but the mark is missing', { fleaPrice: 4_655_629, traderPrice: 2_851_859 }, true],
    ['the mark is there', { foundInRaid: true, fleaPrice: 4_655_629, traderPrice: 2_851_859 }, false],
    ['the trader pays more anyway', { fleaPrice: 5_000, traderPrice: 6_000 }, false],
    ['no flea price', { traderPrice: 6_000 }, false],
  ])('the found-in-raid mark would raise the value: %s', (_, extra, raises) => {
    expect(markWouldRaiseValue(testLoot('x', extra))).toBe(raises);
  });

  it.each<[string, Partial<LootItem>, number]>([
    ['durability 10 of 100 is floored at 20%', { value: 10_000, durability: 10, maxDurability: 100 }, 2_000],
    ['durability 55 of 100', { value: 10_000, durability: 55, maxDurability: 100 }, 5_500],
    ['durability above the maximum counts as full', { value: 10_000, durability: 120, maxDurability: 100 }, 10_000],
    ['a zero maximum ignores durability', { value: 10_000, durability: 10, maxDurability: 0 }, 10_000],
    ['a stack multiplies the price', { value: 1_000, stackCount: 3 }, 3_000],
    ['a stack below one counts as one', { value: 1_000, stackCount: 0 }, 1_000],
    ['the result is rounded', { value: 333.3, stackCount: 2 }, 667],
  ])('%s', (_, extra, value) => {
    expect(itemValue(testLoot('x', extra))).toBe(value);
  });

  it('value per cell divides by the item area, protection has three sources, containers report net capacity', () => {
    expect(valuePerCell(testLoot('x', { value: 10_000, width: 2, height: 3 }))).toBe(1_667);
    expect([{ protected: true }, { questRequired: true }, { rarity: 'legendary' }, { rarity: 'rare' }, {}].map((extra) => isProtected(testLoot('x', extra)))).toEqual([
      true, true, true, false, false,
    ]);
    expect(containerCapacity(testLoot('x', { width: 3, height: 3, internalCapacity: 20 }))).toEqual({ external: 9, internal: 20, net: 11 });
    expect(containerCapacity(testLoot('x', { width: 2, height: 1, internalCapacity: -4 }))).toEqual({ external: 2, internal: 0, net: -2 });
  });
});

describe('grid placement', () => {
  const box = (id: string, width: number, height: number, canRotate?: boolean) => ({ id, width, height, ...(canRotate === undefined ? {} : { canRotate }) });

  it('places larger items first, row by row from the top left, rotating when needed', () => {
    const result = placeItems([box('small', 1, 1), box('long', 3, 1), box('tall', 1, 2)], 3, 2);
    expect(result.status).toBe('placed');
    if (result.status !== 'placed') return;
    expect(result.placements).toEqual([
      { id: 'long', x: 0, y: 0, width: 3, height: 1, rotated: false },
      { id: 'tall', x: 0, y: 1, width: 2, height: 1, rotated: true },
      { id: 'small', x: 2, y: 1, width: 1, height: 1, rotated: false },
    ]);
    expect(placeItems([box('tall', 1, 2, false)], 2, 1).status).toBe('impossible');
    expect(placeItems([box('tall', 1, 2)], 2, 1).status).toBe('placed');
  });

  it('backtracks when the first free positions lead nowhere (a pinwheel in 3 × 3)', () => {
    const result = placeItems([box('a', 2, 1, false), box('b', 2, 1, false), box('c', 1, 2, false), box('d', 1, 2, false)], 3, 3);
    expect(result).toEqual({
      status: 'placed',
      visited: 12,
      placements: [
        { id: 'a', x: 0, y: 0, width: 2, height: 1, rotated: false },
        { id: 'b', x: 1, y: 2, width: 2, height: 1, rotated: false },
        { id: 'c', x: 2, y: 0, width: 1, height: 2, rotated: false },
        { id: 'd', x: 0, y: 1, width: 1, height: 2, rotated: false },
      ],
    });
  });

  it.each<[string, { id: string; width: number; height: number }[], number, number]>([
    ['a fractional grid width', [box('a', 1, 1)], 2.5, 2],
    ['a zero grid height', [box('a', 1, 1)], 2, 0],
    ['a grid above 500 cells', [box('a', 1, 1)], 25, 21],
    ['an item without an id', [box('', 1, 1)], 2, 2],
    ['an item of fractional width', [box('a', 1.5, 1)], 2, 2],
    ['more area than the grid', [box('a', 2, 2), box('b', 1, 1)], 2, 2],
  ])('%s is impossible without searching', (_, items, width, height) => {
    expect(placeItems(items, width, height)).toEqual({ status: 'impossible', visited: 0 });
  });

  it('stops at the step limit on a problem that needs more steps', () => {
    const squares = Array.from({ length: 7 }, (_, index) => box(`s${index}`, 2, 2));
    expect(placeItems(squares, 3, 12)).toEqual({ status: 'limit', visited: PLACEMENT_STEP_LIMIT + 1 });
    const smaller = placeItems(squares.slice(0, 6), 3, 10);
    expect(smaller.status).toBe('impossible');
    expect(smaller.visited).toBeLessThanOrEqual(PLACEMENT_STEP_LIMIT);
  });
});
