// The preferences the overlay page follows. It reads no stores (they would load through a bridge
// it does not have): the main page leaves these in the origin's local storage for it.

import { LOCALES, modeProfile, RESOURCE_MODES, type Locale, type ModeProfile, type ResourceMode } from '../preferences/preferences';

export const OVERLAY_SETTINGS_KEY = 'nox-overlay-settings-v1';

export interface OverlaySettings {
  gameDataLocale: Locale;
  resourceMode: ResourceMode;
}

const DEFAULT_SETTINGS: OverlaySettings = { gameDataLocale: 'en', resourceMode: 'optimized' };

export function readOverlaySettings(storage: Storage = localStorage): OverlaySettings {
  try {
    const stored = JSON.parse(storage.getItem(OVERLAY_SETTINGS_KEY) ?? 'null') as Partial<OverlaySettings> | null;
    const locale = stored?.gameDataLocale;
    const mode = stored?.resourceMode;
    return {
      gameDataLocale: LOCALES.find((known) => known === locale) ?? DEFAULT_SETTINGS.gameDataLocale,
      resourceMode: RESOURCE_MODES.find((known) => known === mode) ?? DEFAULT_SETTINGS.resourceMode,
    };
  } catch {
    return DEFAULT_SETTINGS;
  }
}

export function writeOverlaySettings(settings: OverlaySettings, storage: Storage = localStorage): void {
  try {
    storage.setItem(OVERLAY_SETTINGS_KEY, JSON.stringify(settings));
  } catch {
    // The overlay then keeps the defaults.
  }
}

export const overlayModeProfile = (): Readonly<ModeProfile> => modeProfile(readOverlaySettings().resourceMode);
