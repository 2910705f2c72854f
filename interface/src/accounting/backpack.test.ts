import { describe, expect, it } from 'vitest';
import { checkMove, freeCells, readLootItems, removeLootItem, restoreLootItem, usableGrid, usedCells } from './backpack';
import type { LootItem } from './lootItem';
import { lootItem } from './testLoot';

const grid = (width: number, height: number) => ({ containerGrid: { width, height } });
const ids = (items: readonly LootItem[]) => items.map((item) => `${item.id}${item.parentId ? `<${item.parentId}` : ''}`);

describe('backpack geometry', () => {
  it('leaves an incomplete last row unused and counts only top-level items as used', () => {
    expect(usableGrid(32, 5)).toEqual({ width: 5, height: 6, cells: 30 });
    const items = [lootItem('bag', { width: 2, height: 2, ...grid(2, 2) }), lootItem('inside', { parentId: 'bag', width: 2 }), lootItem('loose')];
    expect(usedCells(items)).toBe(5);
    expect(freeCells(items, usableGrid(6, 2))).toBe(1);
    expect(freeCells([lootItem('huge', { width: 5, height: 5 })], usableGrid(6, 2))).toBe(0);
  });
});

describe('removing and restoring', () => {
  // rig holds pouch, pouch holds ammo; rig sits on the main grid.
  const nested = [
    lootItem('rig', grid(3, 3)),
    lootItem('pouch', { parentId: 'rig', ...grid(2, 2) }),
    lootItem('ammo', { parentId: 'pouch' }),
    lootItem('medkit', { parentId: 'pouch' }),
  ];

  it('moves the children of a removed container to its own parent, and the undo puts them back', () => {
    const outcome = removeLootItem(nested, 'pouch');
    expect(outcome && ids(outcome.items)).toEqual(['rig', 'ammo<rig', 'medkit<rig']);
    const topRemoved = removeLootItem(nested, 'rig');
    expect(topRemoved && ids(topRemoved.items)).toEqual(['pouch', 'ammo<pouch', 'medkit<pouch']);
    if (!outcome) return;
    // A child moved elsewhere after the removal stays where the user put it.
    const moved = outcome.items.map((item) => (item.id === 'medkit' ? { ...item, parentId: undefined } : item));
    expect(ids(restoreLootItem(moved, outcome.removal))).toEqual(['rig', 'pouch<rig', 'ammo<pouch', 'medkit']);
    expect(removeLootItem(nested, 'nothing')).toBeNull();
  });
});

describe('moving into a container', () => {
  const items = [
    lootItem('backpack', { width: 3, height: 3, ...grid(2, 2) }),
    lootItem('pouch', { parentId: 'backpack', ...grid(1, 1), acceptedCategories: ['ammo'] }),
    lootItem('ammo', { category: 'ammo' }),
    lootItem('meds', { category: 'meds' }),
    lootItem('plate', { width: 2, height: 2 }),
    lootItem('bar', { width: 1, height: 3 }),
  ];

  it.each<[string, string, string | null, string | null]>([
    ['to the main grid', 'pouch', null, null],
    ['into a container with room', 'ammo', 'backpack', null],
    ['into an accepting container', 'ammo', 'pouch', null],
    ['into itself', 'backpack', 'backpack', 'cycle'],
    ['into its own child', 'backpack', 'pouch', 'cycle'],
    ['a missing item', 'ghost', 'backpack', 'missing'],
    ['into a missing container', 'ammo', 'ghost', 'missing'],
    ['into an item without a grid', 'meds', 'ammo', 'noGrid'],
    ['a category the container does not list', 'meds', 'pouch', 'category'],
    ['an item without a category into a listing container', 'plate', 'pouch', 'category'],
    ['beside the other contents when they leave no room', 'plate', 'backpack', 'noRoom'],
    ['a shape longer than the inner grid', 'bar', 'backpack', 'noRoom'],
  ])('%s', (_, itemId, targetId, reason) => {
    expect(checkMove(items, itemId, targetId)).toEqual(reason === null ? { moved: true } : { moved: false, reason });
  });

  it('reports the step limit when the inner placement search gives up', () => {
    const crate = lootItem('crate', { width: 5, height: 5, ...grid(3, 12) });
    const squares = Array.from({ length: 7 }, (_, index) => lootItem(`s${index}`, { width: 2, height: 2, parentId: index < 6 ? 'crate' : undefined }));
    expect(checkMove([crate, ...squares], 's6', 'crate')).toEqual({ moved: false, reason: 'limit' });
  });
});

describe('reading a stored backpack', () => {
  it('drops malformed entries and duplicates, and breaks dangling or circular nesting', () => {
    const stored = [
      lootItem('a', { parentId: 'b' }),
      lootItem('b', { parentId: 'a' }),
      lootItem('c', { parentId: 'a' }),
      lootItem('d', { parentId: 'gone' }),
      lootItem('c', { name: 'duplicate' }),
      { ...lootItem('e'), width: 0 },
      { ...lootItem('f'), value: -1 },
      'junk',
      { ...lootItem('g'), stackCount: 'many', foundInRaid: 1, containerGrid: { width: 2, height: 2 } },
    ];
    const items = readLootItems(stored);
    expect(ids(items)).toEqual(['a', 'b', 'c<a', 'd', 'g']);
    expect(items[2]?.name).toBe('c');
    expect(items[4]).toEqual({ ...lootItem('g'), containerGrid: { width: 2, height: 2 } });
  });
});
