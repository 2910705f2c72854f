// The language tag of an interface language. Free of stores, so that the overlay page, which
// creates none, can use it.

export type LocaleTag = 'ru-RU' | 'en-US' | 'zh-CN';

export function localeTag(locale: string): LocaleTag {
  if (locale === 'ru') return 'ru-RU';
  if (locale === 'zh') return 'zh-CN';
  return 'en-US';
}
