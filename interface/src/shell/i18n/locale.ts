import { useEffect } from 'react';
import type { Locale } from '../../preferences/preferences';
import { usePreference, usePreferences } from '../../preferences/preferencesStore';
import { localeTag } from './localeTag';
import { MESSAGES, type MessageKey } from './messages';
import { SHELL_WORDS, type ShellWord } from './shellWords';

export { localeTag, type LocaleTag } from './localeTag';

/** Main-dictionary lookup in the locale preferred at the moment of the call. */
export function msg(key: MessageKey): string {
  return MESSAGES[usePreferences.getState().locale][key];
}

export function word(key: ShellWord): string {
  return SHELL_WORDS[usePreferences.getState().locale][key];
}

export function useLocale() {
  const locale = usePreference('locale');
  const tag = localeTag(locale);
  useEffect(() => {
    document.documentElement.lang = tag;
  }, [tag]);
  return {
    locale,
    tag,
    t: (key: ShellWord) => SHELL_WORDS[locale][key],
    setLocale: (next: Locale) => usePreferences.getState().update({ locale: next }),
  };
}
