import { useMemo } from 'react';
import { useLocale } from '../shell/i18n/locale';
import { formatRoubles } from '../shell/i18n/numbers';

/** Whole roubles grouped the way the interface language writes numbers. */
export function useRoubles(): (value: number) => string {
  const { tag } = useLocale();
  return useMemo(() => (value: number) => formatRoubles(value, tag), [tag]);
}
