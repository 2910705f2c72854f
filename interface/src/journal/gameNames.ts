// Names of the game's maps and times of day. The journal stores them in Russian (the names the
// recognition flow writes); the interface shows them in its own language.

import type { Locale } from '../preferences/preferences';

type Names = Readonly<Record<Locale, string>>;

/** Keyed by the log's map identifiers. */
const MAPS: Readonly<Record<string, Names>> = {
  customs: { ru: 'Таможня', en: 'Customs', zh: '海关' },
  woods: { ru: 'Лес', en: 'Woods', zh: '森林' },
  shoreline: { ru: 'Берег', en: 'Shoreline', zh: '海岸线' },
  interchange: { ru: 'Развязка', en: 'Interchange', zh: '立交桥' },
  reserve: { ru: 'Резерв', en: 'Reserve', zh: '储备站' },
  lighthouse: { ru: 'Маяк', en: 'Lighthouse', zh: '灯塔' },
  'streets-of-tarkov': { ru: 'Улицы Таркова', en: 'Streets of Tarkov', zh: '塔科夫街区' },
  'ground-zero': { ru: 'Эпицентр', en: 'Ground Zero', zh: '中心区' },
  'the-lab': { ru: 'Лаборатория', en: 'The Lab', zh: '实验室' },
  'the-labyrinth': { ru: 'Лабиринт', en: 'The Labyrinth', zh: '迷宫' },
  factory: { ru: 'Завод', en: 'Factory', zh: '工厂' },
};
const UNKNOWN_MAP: Names = { ru: 'Не определена', en: 'Unknown map', zh: '未知地图' };

const TIMES_OF_DAY = {
  night: { ru: 'Ночь', en: 'Night', zh: '夜间' },
  morning: { ru: 'Утро', en: 'Morning', zh: '上午' },
  day: { ru: 'День', en: 'Afternoon', zh: '下午' },
  evening: { ru: 'Вечер', en: 'Evening', zh: '晚间' },
} as const satisfies Readonly<Record<string, Names>>;

const byStoredName = new Map<string, Names>(
  [...Object.values(MAPS), UNKNOWN_MAP, ...Object.values(TIMES_OF_DAY)].map((names) => [names.ru, names]),
);

/** The name the journal stores for a map identifier from the log. */
export function journalMapName(mapId: string | undefined): string {
  if (!mapId) return UNKNOWN_MAP.ru;
  return MAPS[mapId]?.ru ?? mapId.slice(0, 100);
}

/** A stored game name in the interface language; a name the player typed stays as typed. */
export function shownGameName(stored: string, locale: Locale): string {
  return byStoredName.get(stored)?.[locale] ?? stored;
}

/** A map identifier from the log in the interface language. */
export function shownMapId(mapId: string | undefined, locale: Locale): string {
  return shownGameName(journalMapName(mapId), locale);
}
