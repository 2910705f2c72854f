import { useEffect } from 'react';
import type { Locale } from '../../preferences/preferences';
import { usePreference, usePreferences } from '../../preferences/preferencesStore';
import { MESSAGES, type MessageKey } from './messages';
import { SHELL_WORDS, type ShellWord } from './shellWords';

export type LocaleTag = 'ru-RU' | 'en-US' | 'zh-CN';

export function localeTag(locale: string): LocaleTag {
  if (locale === 'ru') return 'ru-RU';
  if (locale === 'zh') return 'zh-CN';
  return 'en-US';
}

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
