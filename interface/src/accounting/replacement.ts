// What to do with a found item: pick it up, replace the cheapest cells of the backpack with it, or
// leave it. Protected items never leave, and every answer must keep a valid grid placement.

import { placeItems } from './gridPlacement';
import { cells, isProtected, itemValue, valuePerCell, type LootItem } from './lootItem';
import { formatRoubles } from '../shell/i18n/roubles';

// Amounts in the reasons, which exist in Russian only.
const roubles = (amount: number): string => formatRoubles(amount, 'ru-RU');

export interface RecommendationBase {
  notes: string[];
  protectedItems: LootItem[];
}

export type Recommendation = RecommendationBase &
  (
    | { kind: 'pickup'; remove: []; gain: number; reason: string }
    | { kind: 'replace'; remove: LootItem[]; gain: number; freedCells: number; reason: string }
    | { kind: 'none'; reason?: string }
  );

export const CONTENTS_DO_NOT_FIT = 'Содержимое убираемого контейнера переедет в рюкзак и не помещается в нём.';

export interface Grid {
  width: number;
  height: number;
}

const fits = (items: readonly LootItem[], grid: Grid) => placeItems(items, grid.width, grid.height).status === 'placed';

function candidateNotes(candidate: LootItem): string[] {
  const notes: string[] = [];
  if (candidate.questRequired) notes.push('Предмет нужен для задания и будет защищён после добавления.');
  if (candidate.foundInRaid) notes.push('Статус FIR разрешает сравнение с ценой барахолки.');
  if ((candidate.internalCapacity ?? 0) > 0) {
    notes.push('Внутренняя ёмкость показана справочно и не используется без проверки совместимости вложения.');
  }
  return notes;
}

/**
 * `backpack` holds the top-level items, `contents` every item (nested ones included); `freeCells`
 * and `grid` describe the usable grid. A removed container's contents move onto the main grid, so
 * they take back cells it frees and must fit there as well.
 */
export function recommendReplacement(
  candidate: LootItem,
  backpack: readonly LootItem[],
  freeCells: number,
  grid: Grid,
  contents: readonly LootItem[] = backpack,
): Recommendation {
  const need = Math.max(0, cells(candidate) - freeCells);
  const value = itemValue(candidate);
  const base: RecommendationBase = { notes: candidateNotes(candidate), protectedItems: backpack.filter(isProtected) };

  if (need === 0) {
    if (!fits([...backpack, candidate], grid)) return { ...base, kind: 'none' };
    return {
      ...base,
      kind: 'pickup',
      remove: [],
      gain: value,
      reason: `Свободного места и подходящая геометрия подтверждены: +₽${roubles(value)}`,
    };
  }

  const cheapestFirst = backpack
    .filter((item) => !isProtected(item))
    .sort((a, b) => valuePerCell(a) - valuePerCell(b) || itemValue(a) - itemValue(b));
  const childrenOf = (item: LootItem) => contents.filter((child) => child.parentId === item.id);
  const remove: LootItem[] = [];
  const moved: LootItem[] = [];
  let freed = 0;
  for (const item of cheapestFirst) {
    if (freed >= need) break;
    const children = childrenOf(item);
    remove.push(item);
    moved.push(...children);
    freed += cells(item) - children.reduce((sum, child) => sum + cells(child), 0);
  }
  const contentsReason = moved.length ? { reason: CONTENTS_DO_NOT_FIT } : {};
  if (freed < need) return { ...base, kind: 'none', ...contentsReason };

  const gain = value - remove.reduce((sum, item) => sum + itemValue(item), 0);
  const kept = backpack.filter((item) => !remove.includes(item));
  if (gain <= 0) return { ...base, kind: 'none' };
  if (!fits([...kept, ...moved, candidate], grid)) return { ...base, kind: 'none', ...contentsReason };
  const taken = remove.map((item) => `${item.name} (₽${roubles(itemValue(item))})`).join(', ');
  return {
    ...base,
    kind: 'replace',
    remove,
    gain,
    freedCells: freed,
    reason: `Заменить ${taken}: чистая выгода ₽${roubles(gain)}`,
  };
}
