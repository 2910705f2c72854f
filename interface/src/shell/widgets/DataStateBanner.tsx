import type { BannerTone } from '../bannerText';
import { useLocale } from '../i18n/locale';

export interface DataStateBannerProps {
  tone?: BannerTone;
  title: string;
  detail: string;
  actionLabel?: string;
  onAction?: () => void;
  compact?: boolean;
}

export function DataStateBanner({ tone = 'info', title, detail, actionLabel, onAction, compact = false }: DataStateBannerProps) {
  const { t } = useLocale();
  return (
    <div className={`data-banner tone-${tone}${compact ? ' compact' : ''}`} role={tone === 'offline' ? 'alert' : 'status'}>
      <span className="data-banner-mark" aria-hidden="true" />
      <div className="data-banner-text">
        <strong>{title}</strong>
        <span>{detail}</span>
      </div>
      {onAction && (
        <button type="button" className="button small" onClick={onAction}>
          {actionLabel ?? t('retry')}
        </button>
      )}
    </div>
  );
}
