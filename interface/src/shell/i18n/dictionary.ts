// A view's own dictionary and its three lookups. Every locale carries every key: a lookup never
// falls back.
import type { Locale } from '../../preferences/preferences';
import { usePreference, usePreferences } from '../../preferences/preferencesStore';
import { localeTag } from './localeTag';
import { formatNumber } from './numbers';
import { pluralForm, type PluralForms } from './plural';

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

/** "3 рейда": a count in the language's number format and the word that agrees with it. */
export type CountLookup<Key extends string> = (key: Key, count: number) => string;

export interface CountDictionary<Key extends string> {
  textFor(locale: Locale): CountLookup<Key>;
  text: CountLookup<Key>;
  useText(): CountLookup<Key>;
}

/** Words after a count, each with the plural forms of every locale (the forms carry their own leading space). */
export function countDictionary<Key extends string>(forms: Readonly<Record<Locale, Readonly<Record<Key, PluralForms>>>>): CountDictionary<Key> {
  const textFor = (locale: Locale): CountLookup<Key> => {
    const tag = localeTag(locale);
    return (key, count) => `${formatNumber(count, tag)}${pluralForm(count, tag, forms[locale][key])}`;
  };
  return {
    textFor,
    text: (key, count) => textFor(usePreferences.getState().locale)(key, count),
    useText: () => textFor(usePreference('locale')),
  };
}
