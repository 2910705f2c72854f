// A view's own dictionary and its three lookups. Every locale carries every key: a lookup never
// falls back.
import type { Locale } from '../../preferences/preferences';
import { usePreference, usePreferences } from '../../preferences/preferencesStore';

export type Lookup<Key extends string> = (key: Key) => string;

export interface Dictionary<Key extends string> {
  /** Lookup in a given locale (tests, pictures drawn for one language). */
  textFor(locale: Locale): Lookup<Key>;
  /** Lookup in the locale preferred at the moment of the call (for notices raised outside render). */
  text: Lookup<Key>;
  /** Lookup bound to the current locale; re-renders the caller when the locale changes. */
  useText(): Lookup<Key>;
}

export function dictionary<Key extends string>(texts: Readonly<Record<Locale, Readonly<Record<Key, string>>>>): Dictionary<Key> {
  const textFor = (locale: Locale): Lookup<Key> => (key) => texts[locale][key];
  return {
    textFor,
    text: (key) => texts[usePreferences.getState().locale][key],
    useText: () => textFor(usePreference('locale')),
  };
}
