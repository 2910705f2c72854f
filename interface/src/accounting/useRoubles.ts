import { useMemo } from 'react';
import { useLocale } from '../shell/i18n/locale';

/** Whole roubles grouped the way the interface language writes numbers. */
export function useRoubles(): (value: number) => string {
  const { tag } = useLocale();
  const numbers = useMemo(() => new Intl.NumberFormat(tag, { maximumFractionDigits: 0 }), [tag]);
  return (value) => numbers.format(value);
}
