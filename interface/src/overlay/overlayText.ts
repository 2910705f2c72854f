// Texts of the overlay page in the three interface languages. The overlay page creates no stores
// (they would load before its bridge): the main page leaves its interface language in the
// origin's local storage for it, and the lookup is not the stores' shared dictionary.

import { useSyncExternalStore } from 'react';
import { systemLocale, type Locale } from '../preferences/preferences';
import { SYSTEM_LANGUAGE } from '../shell/config';

export const OVERLAY_LOCALE_KEY = 'nox-overlay-locale-v1';

const ru = {
  brand: 'TACTICAL OVERLAY',
  loot: 'ЛУТ',
  map: 'КАРТА',
  scan: 'СКАН',
  close: 'Закрыть',
  hint: 'F8 — скрыть · Ctrl+Shift+Y — сканировать',
  waiting: 'ОЖИДАНИЕ',
  sessionActive: '● СЕССИЯ АКТИВНА',
  sessionEnded: 'СЕССИЯ ЗАВЕРШЕНА',
  session: 'СЕССИЯ',
  raids: 'РЕЙДЫ',
  survival: 'ВЫЖИВАЕМОСТЬ',
  lootEmpty: 'Анализ лута появится здесь после сканирования.',
  analysing: 'АНАЛИЗИРУЮ ИНВЕНТАРЬ',
  readingFrame: 'Чтение текущего кадра…',
  catalog: 'Каталог предметов',
  findingGrid: 'Поиск сетки и свободных слотов…',
  recognitionOff: 'Распознавание инвентаря отключено в экономичном режиме.',
  noGrid: 'Сетка инвентаря не найдена. Откройте инвентарь или окно обыска целиком и повторите Ctrl+Shift+Y.',
  scanFailed: 'Сканирование не выполнено',
  summaryItems: ' предметов · ',
  summaryFree: ' свободных слотов · наведи курсор для цены',
  unidentified: 'Неопознанный предмет',
  itemPrefix: 'ПРЕДМЕТ · ',
  flea: 'БАРАХОЛКА',
  trader: 'ТОРГОВЕЦ',
  bestExit: 'ЛУЧШИЙ ВЫХОД',
  betterBy: 'выгоднее на ',
  value: 'ЦЕНА',
  perCell: 'ЗА СЛОТ',
  size: 'РАЗМЕР',
  usage: 'ПРИМЕНЕНИЕ',
  quest: 'КВЕСТ',
  barter: 'ОБМЕН',
  pieces: ' шт. · ',
  notNeeded: 'Не нужен для известных квестов и обменов',
  updated: 'обновлено ',
  localCache: 'локальный кэш',
  worthTaking: 'БРАТЬ',
  mapLoading: 'ЗАГРУЗКА КАРТЫ…',
  mapUnavailable: 'КАРТА НЕДОСТУПНА — ПРОВЕРЬТЕ ПОДКЛЮЧЕНИЕ',
  mapChoice: 'Карта',
  view: 'ВИД',
  opacity: 'ПРОЗРАЧНОСТЬ',
  pin: 'PIN',
  pinned: 'PIN ✓',
  ping: 'ПИНГ',
  pingType: 'Тип пинга',
  enemy: 'ВРАГ',
  move: 'ДВИЖЕНИЕ',
  need: 'НУЖНО',
  position: 'ПОЗИЦИЯ',
  squadPings: ' ПИНГОВ',
  squadOff: 'ОТРЯД НЕ ПОДКЛЮЧЁН',
} as const;

export type OverlayTextKey = keyof typeof ru;

const en: Record<OverlayTextKey, string> = {
  brand: 'TACTICAL OVERLAY',
  loot: 'LOOT',
  map: 'MAP',
  scan: 'SCAN',
  close: 'Close',
  hint: 'F8 — hide · Ctrl+Shift+Y — scan',
  waiting: 'WAITING',
  sessionActive: '● SESSION ACTIVE',
  sessionEnded: 'SESSION ENDED',
  session: 'SESSION',
  raids: 'RAIDS',
  survival: 'SURVIVAL',
  lootEmpty: 'The loot analysis appears here after a scan.',
  analysing: 'ANALYSING INVENTORY',
  readingFrame: 'Reading the current frame…',
  catalog: 'Item catalogue',
  findingGrid: 'Looking for the grid and free cells…',
  recognitionOff: 'Inventory recognition is off in the economy mode.',
  noGrid: 'No inventory grid found. Open the whole inventory or search window and press Ctrl+Shift+Y again.',
  scanFailed: 'Scan failed',
  summaryItems: ' items · ',
  summaryFree: ' free cells · hover for the price',
  unidentified: 'Unidentified item',
  itemPrefix: 'ITEM · ',
  flea: 'FLEA MARKET',
  trader: 'TRADER',
  bestExit: 'BEST EXIT',
  betterBy: 'better by ',
  value: 'VALUE',
  perCell: 'PER CELL',
  size: 'SIZE',
  usage: 'USED IN',
  quest: 'QUEST',
  barter: 'BARTER',
  pieces: ' pcs · ',
  notNeeded: 'Not needed for any known quest or barter',
  updated: 'updated ',
  localCache: 'local cache',
  worthTaking: 'TAKE',
  mapLoading: 'LOADING MAP…',
  mapUnavailable: 'MAP UNAVAILABLE — CHECK THE CONNECTION',
  mapChoice: 'Map',
  view: 'VIEW',
  opacity: 'OPACITY',
  pin: 'PIN',
  pinned: 'PIN ✓',
  ping: 'PING',
  pingType: 'Ping type',
  enemy: 'ENEMY',
  move: 'MOVE',
  need: 'NEED',
  position: 'POSITION',
  squadPings: ' PINGS',
  squadOff: 'SQUAD NOT CONNECTED',
};

const zh: Record<OverlayTextKey, string> = {
  brand: '战术叠加层',
  loot: '战利品',
  map: '地图',
  scan: '扫描',
  close: '关闭',
  hint: 'F8 — 隐藏 · Ctrl+Shift+Y — 扫描',
  waiting: '等待中',
  sessionActive: '● 会话进行中',
  sessionEnded: '会话已结束',
  session: '会话',
  raids: '战局',
  survival: '存活率',
  lootEmpty: '扫描后将在此显示战利品分析。',
  analysing: '正在分析物品栏',
  readingFrame: '正在读取当前画面…',
  catalog: '物品目录',
  findingGrid: '正在查找网格和空格…',
  recognitionOff: '节能模式下已关闭物品栏识别。',
  noGrid: '未找到物品栏网格。请完整打开物品栏或搜索窗口，然后再按 Ctrl+Shift+Y。',
  scanFailed: '扫描失败',
  summaryItems: ' 件物品 · ',
  summaryFree: ' 个空格 · 悬停查看价格',
  unidentified: '未识别物品',
  itemPrefix: '物品 · ',
  flea: '跳蚤市场',
  trader: '商人',
  bestExit: '最佳出售',
  betterBy: '多赚 ',
  value: '价值',
  perCell: '每格',
  size: '尺寸',
  usage: '用途',
  quest: '任务',
  barter: '交换',
  pieces: ' 个 · ',
  notNeeded: '已知任务和交换均不需要',
  updated: '更新于 ',
  localCache: '本地缓存',
  worthTaking: '值得拿',
  mapLoading: '正在加载地图…',
  mapUnavailable: '地图不可用 — 请检查网络连接',
  mapChoice: '地图',
  view: '复位',
  opacity: '透明度',
  pin: '固定',
  pinned: '固定 ✓',
  ping: '标记',
  pingType: '标记类型',
  enemy: '敌人',
  move: '移动',
  need: '需要',
  position: '位置',
  squadPings: ' 个标记',
  squadOff: '小队未连接',
};

const TEXTS: Readonly<Record<Locale, Readonly<Record<OverlayTextKey, string>>>> = { ru, en, zh };

export function overlayTextFor(locale: Locale): (key: OverlayTextKey) => string {
  return (key) => TEXTS[locale][key];
}

/** The interface language the main page left for the overlay. */
export function storedLocale(): Locale {
  const stored = localStorage.getItem(OVERLAY_LOCALE_KEY);
  return stored === 'ru' || stored === 'en' || stored === 'zh' ? stored : systemLocale(SYSTEM_LANGUAGE);
}

function subscribe(changed: () => void): () => void {
  window.addEventListener('storage', changed);
  return () => window.removeEventListener('storage', changed);
}

/** The main page's interface language, followed as it changes. */
export function useOverlayLocale(): Locale {
  return useSyncExternalStore(subscribe, storedLocale);
}
