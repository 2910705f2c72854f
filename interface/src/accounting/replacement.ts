// What to do with a found item: pick it up, replace the cheapest cells of the backpack with it, or
// leave it. Protected items never leave, and every answer must keep a valid grid placement.

import { placeItems } from './gridPlacement';
import { cells, isProtected, itemValue, valuePerCell, type LootItem } from './lootItem';
import type { Locale } from '../preferences/preferences';
import { localeTag } from '../shell/i18n/locale';
import { formatRoubles } from '../shell/i18n/numbers';

const TEXTS = {
  ru: {
    questItem: 'Предмет нужен для задания и будет защищён после добавления.',
    foundInRaid: 'Статус FIR разрешает сравнение с ценой барахолки.',
    capacity: 'Внутренняя ёмкость показана справочно и не используется без проверки совместимости вложения.',
    pickup: 'Свободного места и подходящая геометрия подтверждены: +₽',
    replace: 'Заменить ',
    netGain: ': чистая выгода ₽',
    contentsDoNotFit: 'Содержимое убираемого контейнера переедет в рюкзак и не помещается в нём.',
  },
  en: {
    questItem: 'A quest needs this item: it will be protected once added.',
    foundInRaid: 'Found in raid: it may be compared with the flea market price.',
    capacity: 'Its inner space is shown for reference only and is not used until what goes inside is checked.',
    pickup: 'Free space and a fitting placement confirmed: +₽',
    replace: 'Replace ',
    netGain: ': net gain ₽',
    contentsDoNotFit: 'What the container to remove holds would move into the backpack, and it does not fit there.',
  },
  zh: {
    questItem: '任务需要该物品，加入后将受到保护。',
    foundInRaid: '战局内找到（FIR），可与跳蚤市场价格比较。',
    capacity: '内部容量仅供参考，未检查可放入物品前不会使用。',
    pickup: '已确认有空位且摆放合适：+₽',
    replace: '替换 ',
    netGain: '：净收益 ₽',
    contentsDoNotFit: '要移除的容器中的物品需要移入背包，但背包放不下。',
  },
} as const satisfies Record<Locale, Record<string, string>>;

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

export interface Grid {
  width: number;
  height: number;
}

const fits = (items: readonly LootItem[], grid: Grid) => placeItems(items, grid.width, grid.height).status === 'placed';

function candidateNotes(candidate: LootItem, texts: (typeof TEXTS)[Locale]): string[] {
  const notes: string[] = [];
  if (candidate.questRequired) notes.push(texts.questItem);
  if (candidate.foundInRaid) notes.push(texts.foundInRaid);
  if ((candidate.internalCapacity ?? 0) > 0) notes.push(texts.capacity);
  return notes;
}

/**
 * `backpack` holds the top-level items, `contents` every item (nested ones included); `freeCells`
 * and `grid` describe the usable grid. A removed container's contents move onto the main grid, so
 * they take back cells it frees and must fit there as well. The reason and notes are written in
 * `locale`.
 */
export function recommendReplacement(
  candidate: LootItem,
  backpack: readonly LootItem[],
  freeCells: number,
  grid: Grid,
  contents: readonly LootItem[] = backpack,
  locale: Locale = 'ru',
): Recommendation {
  const texts = TEXTS[locale];
  const roubles = (amount: number): string => formatRoubles(amount, localeTag(locale));
  const need = Math.max(0, cells(candidate) - freeCells);
  const value = itemValue(candidate);
  const base: RecommendationBase = { notes: candidateNotes(candidate, texts), protectedItems: backpack.filter(isProtected) };

  if (need === 0) {
    if (!fits([...backpack, candidate], grid)) return { ...base, kind: 'none' };
    return {
      ...base,
      kind: 'pickup',
      remove: [],
      gain: value,
      reason: `${texts.pickup}${roubles(value)}`,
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
  const contentsReason = moved.length ? { reason: texts.contentsDoNotFit } : {};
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
    reason: `${texts.replace}${taken}${texts.netGain}${roubles(gain)}`,
  };
}
