import { isRecord } from '../shell/looseValues';
// The user's interface settings and the three fixed resource profiles. Framework-free.

export type ResourceMode = 'full' | 'optimized' | 'lite';
export type Locale = 'ru' | 'en' | 'zh';
export type AnalyticsConsent = 'unset' | 'denied' | 'granted';
export type CorrectionSharingConsent = 'denied' | 'granted';

export const HOTKEY_ACTIONS = ['overlay', 'knowledge', 'market', 'ocr', 'stash_sync', 'squad_position'] as const;
export type HotkeyAction = (typeof HOTKEY_ACTIONS)[number];
export type HotkeyBindings = Record<HotkeyAction, string>;

export interface Preferences {
  successNotifications: boolean;
  infoNotifications: boolean;
  quietMode: boolean;
  compactToasts: boolean;
  resourceMode: ResourceMode;
  analyticsConsent: AnalyticsConsent;
  correctionSharingConsent: CorrectionSharingConsent;
  locale: Locale;
  gameDataLocale: Locale;
  hotkeys: HotkeyBindings;
}

export const RESOURCE_MODES: readonly ResourceMode[] = ['full', 'optimized', 'lite'];
export const LOCALES: readonly Locale[] = ['ru', 'en', 'zh'];
const ANALYTICS_CONSENTS: readonly AnalyticsConsent[] = ['unset', 'denied', 'granted'];

export const DEFAULT_HOTKEYS: Readonly<HotkeyBindings> = Object.freeze({
  overlay: 'F8',
  knowledge: 'CTRL+ALT+K',
  market: 'CTRL+ALT+M',
  ocr: 'CTRL+SHIFT+Y',
  stash_sync: 'CTRL+SHIFT+S',
  squad_position: 'F9',
});

// An old release bound recognition to a combination that clashes with common tools.
const RETIRED_OCR_HOTKEY = 'CTRL+ALT+O';

const CONTROL_NAMES = new Set(['CTRL', 'CONTROL', 'CMDORCTRL', 'CMDORCONTROL', 'COMMANDORCTRL', 'COMMANDORCONTROL']);
const TEXT_EDITING_KEYS = new Set(['A', 'C', 'V', 'X', 'Z']);

/**
 * Ctrl (with or without Shift) and A, C, V, X or Z: select, copy, paste, cut and undo in every
 * program. Held as a global shortcut, the key would never reach a text field again.
 */
export function isTextEditingShortcut(shortcut: string): boolean {
  const parts = shortcut.split('+').map((part) => part.trim().toUpperCase());
  const key = parts.pop()?.replace(/^KEY(?=[A-Z]$)/, '') ?? '';
  if (!TEXT_EDITING_KEYS.has(key)) return false;
  const control = parts.filter((part) => CONTROL_NAMES.has(part)).length > 0;
  return control && parts.every((part) => CONTROL_NAMES.has(part) || part === 'SHIFT');
}

export const DEFAULT_PREFERENCES: Readonly<Preferences> = Object.freeze({
  successNotifications: true,
  infoNotifications: true,
  quietMode: false,
  compactToasts: false,
  resourceMode: 'optimized',
  analyticsConsent: 'unset',
  correctionSharingConsent: 'denied',
  locale: 'ru',
  gameDataLocale: 'en',
  hotkeys: DEFAULT_HOTKEYS,
});

/**
 * The interface language of a first run: the system's when it is English or Chinese, else
 * Russian. `language` is a POSIX locale name ("zh_CN.UTF-8") or a language tag ("en-US").
 */
export function systemLocale(language: string): Locale {
  const code = language.slice(0, 2).toLowerCase();
  return code === 'en' || code === 'zh' ? code : 'ru';
}

function oneOf<T extends string>(value: unknown, allowed: readonly T[], fallback: T): T {
  return allowed.includes(value as T) ? (value as T) : fallback;
}

function normalizeHotkeys(value: unknown): HotkeyBindings {
  const stored = isRecord(value) ? value : {};
  const result = { ...DEFAULT_HOTKEYS };
  for (const action of HOTKEY_ACTIONS) {
    const text = stored[action];
    if (typeof text !== 'string' || isTextEditingShortcut(text)) continue;
    if (!(action === 'ocr' && text === RETIRED_OCR_HOTKEY)) result[action] = text;
  }
  return result;
}

export function normalizePreferences(value: unknown): Preferences {
  if (!isRecord(value)) return { ...DEFAULT_PREFERENCES, hotkeys: { ...DEFAULT_HOTKEYS } };
  return {
    successNotifications: typeof value.successNotifications === 'boolean' ? value.successNotifications : true,
    infoNotifications: typeof value.infoNotifications === 'boolean' ? value.infoNotifications : true,
    quietMode: value.quietMode === true,
    compactToasts: value.compactToasts === true,
    resourceMode: oneOf(value.resourceMode, RESOURCE_MODES, DEFAULT_PREFERENCES.resourceMode),
    analyticsConsent: oneOf(value.analyticsConsent, ANALYTICS_CONSENTS, DEFAULT_PREFERENCES.analyticsConsent),
    correctionSharingConsent: value.correctionSharingConsent === 'granted' ? 'granted' : 'denied',
    locale: oneOf(value.locale, LOCALES, DEFAULT_PREFERENCES.locale),
    gameDataLocale: oneOf(value.gameDataLocale, LOCALES, DEFAULT_PREFERENCES.gameDataLocale),
    hotkeys: normalizeHotkeys(value.hotkeys),
  };
}

export function pickPreferences(source: Preferences): Preferences {
  return {
    successNotifications: source.successNotifications,
    infoNotifications: source.infoNotifications,
    quietMode: source.quietMode,
    compactToasts: source.compactToasts,
    resourceMode: source.resourceMode,
    analyticsConsent: source.analyticsConsent,
    correctionSharingConsent: source.correctionSharingConsent,
    locale: source.locale,
    gameDataLocale: source.gameDataLocale,
    hotkeys: source.hotkeys,
  };
}

export interface ModeProfile {
  healthPollMs: number;
  inventoryCv: boolean;
  fingerprintLimit: number;
  marketSeasonOverlay: boolean;
  /** null keeps the OCR engine loaded; 0 releases it right after each recognition. */
  ocrIdleReleaseMs: number | null;
  metadataOcrLimit: number;
  animationBudget: 'full' | 'reduced' | 'none';
}

export const MODE_PROFILES: Readonly<Record<ResourceMode, Readonly<ModeProfile>>> = Object.freeze({
  full: {
    healthPollMs: 30_000,
    inventoryCv: true,
    fingerprintLimit: 6000,
    marketSeasonOverlay: true,
    ocrIdleReleaseMs: null,
    metadataOcrLimit: 20,
    animationBudget: 'full',
  },
  optimized: {
    healthPollMs: 90_000,
    inventoryCv: true,
    fingerprintLimit: 3000,
    marketSeasonOverlay: true,
    ocrIdleReleaseMs: 60_000,
    metadataOcrLimit: 8,
    animationBudget: 'reduced',
  },
  lite: {
    healthPollMs: 300_000,
    inventoryCv: false,
    fingerprintLimit: 0,
    marketSeasonOverlay: false,
    ocrIdleReleaseMs: 0,
    metadataOcrLimit: 0,
    animationBudget: 'none',
  },
});

export function modeProfile(mode: ResourceMode): Readonly<ModeProfile> {
  return MODE_PROFILES[mode];
}
