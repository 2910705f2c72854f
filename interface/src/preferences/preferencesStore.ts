import { useStore } from 'zustand';
import { createPersistedStore } from '../storage/persistedStore';
import { SYSTEM_LANGUAGE } from '../shell/config';
import {
  DEFAULT_PREFERENCES, modeProfile, normalizePreferences, pickPreferences, systemLocale, type ModeProfile, type Preferences,
} from './preferences';

export const PREFERENCES_KEY = 'nox-preferences-v1';

export interface PreferencesState extends Preferences {
  update(partial: Partial<Preferences>): void;
  reset(): void;
}

/** Defaults, in the system's language; stored preferences replace them as a whole. */
function firstRunPreferences(): Preferences {
  return normalizePreferences({ ...DEFAULT_PREFERENCES, locale: systemLocale(SYSTEM_LANGUAGE) });
}

export const usePreferences = createPersistedStore<PreferencesState, Preferences>(
  {
    name: PREFERENCES_KEY,
    version: 1,
    partialize: pickPreferences,
    // Stored records may come from older releases or other devices: always normalised.
    merge: (stored, current) => (stored === undefined ? current : { ...current, ...normalizePreferences(stored) }),
  },
  (set, get) => ({
    ...firstRunPreferences(),
    update: (partial) => set(normalizePreferences({ ...pickPreferences(get()), ...partial })),
    reset: () => set(firstRunPreferences()),
  }),
);

export function usePreference<K extends keyof Preferences>(key: K): Preferences[K] {
  return useStore(usePreferences, (state) => state[key]);
}

export function useModeProfile(): Readonly<ModeProfile> {
  return modeProfile(usePreference('resourceMode'));
}
