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
  framesReceived: 'Кадров получено: ',
  waiting: 'ОЖИДАНИЕ',
  sessionActive: '● СЕССИЯ АКТИВНА',
  sessionEnded: 'СЕССИЯ ЗАВЕРШЕНА',
  session: 'СЕССИЯ',
  raids: 'РЕЙДЫ',
  survival: 'ВЫЖИВАЕМОСТЬ',
  lootEmpty: 'Анализ лута появится здесь после сканирования.',
  mapEmpty: 'Окно карты появится здесь.',
} as const;

export type OverlayTextKey = keyof typeof ru;

const en: Record<OverlayTextKey, string> = {
  brand: 'TACTICAL OVERLAY',
  loot: 'LOOT',
  map: 'MAP',
  scan: 'SCAN',
  close: 'Close',
  hint: 'F8 — hide · Ctrl+Shift+Y — scan',
  framesReceived: 'Frames received: ',
  waiting: 'WAITING',
  sessionActive: '● SESSION ACTIVE',
  sessionEnded: 'SESSION ENDED',
  session: 'SESSION',
  raids: 'RAIDS',
  survival: 'SURVIVAL',
  lootEmpty: 'The loot analysis appears here after a scan.',
  mapEmpty: 'The map window appears here.',
};

const zh: Record<OverlayTextKey, string> = {
  brand: '战术叠加层',
  loot: '战利品',
  map: '地图',
  scan: '扫描',
  close: '关闭',
  hint: 'F8 — 隐藏 · Ctrl+Shift+Y — 扫描',
  framesReceived: '已接收帧数：',
  waiting: '等待中',
  sessionActive: '● 会话进行中',
  sessionEnded: '会话已结束',
  session: '会话',
  raids: '战局',
  survival: '存活率',
  lootEmpty: '扫描后将在此显示战利品分析。',
  mapEmpty: '地图窗口将显示在这里。',
};

const TEXTS: Readonly<Record<Locale, Readonly<Record<OverlayTextKey, string>>>> = { ru, en, zh };

export function overlayTextFor(locale: Locale): (key: OverlayTextKey) => string {
  return (key) => TEXTS[locale][key];
}

function storedLocale(): Locale {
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
