import { describe, expect, it } from 'vitest';
import { recommendReplacement } from './replacement';
import { lootItem } from './testLoot';

const nbsp = '\u00a0';

describe('replacement recommendation', () => {
  it('an empty 2 × 3 grid leaves a 1 × 4 item that fits by count but not by shape, and picks up a 1 × 3', () => {
    const grid = { width: 2, height: 3 };
    expect(recommendReplacement(lootItem('rifle', { height: 4, value: 90_000 }), [], 6, grid).kind).toBe('none');
    const pickup = recommendReplacement(lootItem('stock', { height: 3, value: 12_500 }), [], 6, grid);
    expect(pickup).toMatchObject({ kind: 'pickup', remove: [], gain: 12_500 });
    if (pickup.kind === 'pickup') expect(pickup.reason).toBe(`Свободного места и подходящая геометрия подтверждены: +₽12${nbsp}500`);
  });

  const full3x1 = [lootItem('c', { value: 30_000 }), lootItem('a', { value: 10_000 }), lootItem('b', { value: 20_000 })];

  it('replaces the cheapest cells first when the net gain is positive', () => {
    const result = recommendReplacement(lootItem('gpu', { height: 2, value: 50_000 }), full3x1, 0, { width: 3, height: 1 });
    expect(result.kind).toBe('replace');
    if (result.kind !== 'replace') return;
    expect(result.remove.map((item) => item.id)).toEqual(['a', 'b']);
    expect(result.gain).toBe(20_000);
    expect(result.freedCells).toBe(2);
    expect(result.reason).toBe(`Заменить a (₽10${nbsp}000), b (₽20${nbsp}000): чистая выгода ₽20${nbsp}000`);
  });

  it.each([
    ['en', 'Replace a (₽10,000), b (₽20,000): net gain ₽20,000'],
    ['zh', '替换 a (₽10,000), b (₽20,000)：净收益 ₽20,000'],
  ] as const)('gives its reason in %s', (locale, reason) => {
    const result = recommendReplacement(lootItem('gpu', { height: 2, value: 50_000 }), full3x1, 0, { width: 3, height: 1 }, full3x1, locale);
    expect(result).toMatchObject({ kind: 'replace', reason });
  });

  it('leaves an item whose net gain would be negative', () => {
    expect(recommendReplacement(lootItem('gpu', { height: 2, value: 25_000 }), full3x1, 0, { width: 3, height: 1 }).kind).toBe('none');
  });

  it('never removes a protected item but lists every one of them', () => {
    const backpack = [
      lootItem('quest', { value: 1, questRequired: true }),
      lootItem('mine', { value: 2, protected: true }),
      lootItem('cheap', { value: 5_000 }),
      lootItem('dear', { value: 40_000, rarity: 'legendary' }),
    ];
    const result = recommendReplacement(lootItem('found', { value: 30_000 }), backpack, 0, { width: 4, height: 1 });
    expect(result.kind).toBe('replace');
    if (result.kind === 'replace') expect(result.remove.map((item) => item.id)).toEqual(['cheap']);
    expect(result.protectedItems.map((item) => item.id)).toEqual(['quest', 'mine', 'dear']);

    const needsTwo = recommendReplacement(lootItem('found', { width: 2, value: 30_000 }), backpack, 0, { width: 4, height: 1 });
    expect(needsTwo.kind).toBe('none');
    expect(needsTwo.protectedItems).toHaveLength(3);
  });

  it('orders by value per cell, then by value', () => {
    // The 2 × 1 worth 8 000 is 4 000 a cell, cheaper per cell than either 1 × 1.
    const backpack = [lootItem('single', { value: 5_000 }), lootItem('wide', { width: 2, value: 8_000 }), lootItem('cheaper', { value: 4_500 })];
    const result = recommendReplacement(lootItem('found', { value: 20_000 }), backpack, 0, { width: 4, height: 1 });
    expect(result.kind === 'replace' && result.remove.map((item) => item.id)).toEqual(['wide']);
    const twoCells = recommendReplacement(lootItem('found', { width: 3, value: 20_000 }), backpack, 0, { width: 4, height: 1 });
    expect(twoCells.kind === 'replace' && twoCells.remove.map((item) => item.id)).toEqual(['wide', 'cheaper']);
  });

  it('leaves an item that fits by cell count but not by shape, with or without removals', () => {
    const square = (id: string, extra = {}) => lootItem(id, { width: 2, height: 2, ...extra });
    const grid = { width: 3, height: 3 };
    // Two 2 × 2 items never share a 3 × 3 grid.
    expect(recommendReplacement(square('found', { value: 90_000 }), [square('kept', { protected: true })], 5, grid).kind).toBe('none');
    const crowded = [square('kept', { protected: true }), ...['a', 'b', 'c', 'd'].map((id) => lootItem(id, { value: 100 }))];
    expect(recommendReplacement(square('found', { value: 90_000 }), crowded, 1, grid).kind).toBe('none');
  });

  it('adds the notes of the candidate in their order', () => {
    const candidate = lootItem('case', { value: 1_000, questRequired: true, foundInRaid: true, internalCapacity: 4 });
    expect(recommendReplacement(candidate, [], 4, { width: 2, height: 2 }).notes).toEqual([
      'Предмет нужен для задания и будет защищён после добавления.',
      'Статус FIR разрешает сравнение с ценой барахолки.',
      'Внутренняя ёмкость показана справочно и не используется без проверки совместимости вложения.',
    ]);
  });

  describe('a removed container\'s contents move onto the main grid', () => {
    // A 2 × 3 backpack: a 2 × 2 pouch holding a 1 × 1 item, and two 1 × 1 items beside it.
    const grid = { width: 2, height: 3 };
    const pouch = lootItem('pouch', { width: 2, height: 2, value: 4_000, containerGrid: { width: 2, height: 2 } });
    const inside = lootItem('inside', { value: 9_000, parentId: 'pouch' });
    const found = lootItem('found', { width: 2, height: 2, value: 60_000 });

    it('counts the contents, so more must go to make room', () => {
      const backpack = [pouch, lootItem('a', { value: 5_000 }), lootItem('b', { value: 6_000 })];
      const result = recommendReplacement(found, backpack, 0, grid, [...backpack, inside]);
      expect(result.kind === 'replace' && result.remove.map((item) => item.id)).toEqual(['pouch', 'a']);
      expect(result.kind === 'replace' && result.freedCells).toBe(4);
    });

    it('refuses with a reason when the contents cannot fit', () => {
      const backpack = [pouch, lootItem('a', { value: 5_000, protected: true }), lootItem('b', { value: 6_000, protected: true })];
      const result = recommendReplacement(found, backpack, 0, grid, [...backpack, inside]);
      expect(result).toMatchObject({ kind: 'none', reason: 'Содержимое убираемого контейнера переедет в рюкзак и не помещается в нём.' });
    });
  });
});
