import { useStore } from 'zustand';
import { createPersistedStore } from '../storage/persistedStore';
import {
  DEFAULT_PREFERENCES, modeProfile, normalizePreferences, pickPreferences, type ModeProfile, type Preferences,
} from './preferences';

export const PREFERENCES_KEY = 'nox-preferences-v1';

export interface PreferencesState extends Preferences {
  update(partial: Partial<Preferences>): void;
  reset(): void;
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
    ...normalizePreferences(DEFAULT_PREFERENCES),
    update: (partial) => set(normalizePreferences({ ...pickPreferences(get()), ...partial })),
    reset: () => set(normalizePreferences(DEFAULT_PREFERENCES)),
  }),
);

export function usePreference<K extends keyof Preferences>(key: K): Preferences[K] {
  return useStore(usePreferences, (state) => state[key]);
}

export function useModeProfile(): Readonly<ModeProfile> {
  return modeProfile(usePreference('resourceMode'));
}
