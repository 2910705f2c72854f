// What to do with a found item: pick it up, replace the cheapest cells of the backpack with it, or
// leave it. Protected items never leave, and every answer must keep a valid grid placement.

import { placeItems } from './gridPlacement';
import { cells, isProtected, itemValue, valuePerCell, type LootItem } from './lootItem';
import { formatRoubles } from '../shell/i18n/numbers';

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
    | { kind: 'none' }
  );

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

/** `backpack` holds the top-level items; `freeCells` and `grid` describe the usable grid. */
export function recommendReplacement(candidate: LootItem, backpack: readonly LootItem[], freeCells: number, grid: Grid): Recommendation {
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
  const remove: LootItem[] = [];
  let freed = 0;
  for (const item of cheapestFirst) {
    if (freed >= need) break;
    remove.push(item);
    freed += cells(item);
  }
  if (freed < need) return { ...base, kind: 'none' };

  const gain = value - remove.reduce((sum, item) => sum + itemValue(item), 0);
  const kept = backpack.filter((item) => !remove.includes(item));
  if (gain <= 0 || !fits([...kept, candidate], grid)) return { ...base, kind: 'none' };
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
