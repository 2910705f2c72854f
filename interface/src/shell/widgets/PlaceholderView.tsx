import { useLocale } from '../i18n/locale';
import type { ViewId } from '../navigation';

/** Stands in for a view whose content arrives in a later release. */
export function PlaceholderView({ view }: { view: ViewId }) {
  const { t } = useLocale();
  return (
    <section className="panel placeholder-panel">
      <span className="eyebrow">{t('placeholderEyebrow')}</span>
      <h2>{t(view === 'operations' ? 'operationsTitle' : view)}</h2>
      <p>{t('placeholderBody')}</p>
    </section>
  );
}
