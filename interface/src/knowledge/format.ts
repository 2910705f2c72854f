import { useLocale } from '../shell/i18n/locale';

/** A date in the interface language; texts that are not dates are shown as they are. */
export function useLocaleDate(): (text: string) => string {
  const { tag } = useLocale();
  return (text) => {
    const date = new Date(text);
    return Number.isNaN(date.getTime()) ? text : date.toLocaleDateString(tag);
  };
}
