import type { CatalogItem } from '../accounting/catalogItem';
import { usePreference } from '../preferences/preferencesStore';
import { localeTag } from '../shell/i18n/locale';
import { formatRoubles } from '../shell/i18n/numbers';
import type { MarketTrend } from './marketData';
import { channelLabel, currentPrice, itemSnapshot, qualityFigures, qualityLine, signedPercent, trendMetrics } from './marketFigures';
import { useMarketText } from './messages';

function useTag(): string {
  return localeTag(usePreference('locale'));
}

export function SnapshotCard({ item, trend = null }: { item: CatalogItem; trend?: MarketTrend | null }) {
  const t = useMarketText();
  const tag = useTag();
  const snapshot = itemSnapshot(item, trend && trend.history.length > 0 ? currentPrice(trend) : null);
  const figures: [string, string][] = [
    [t('fleaPrice'), `₽ ${formatRoubles(snapshot.fleaPrice, tag)}`],
    [t('traderPrice'), `₽ ${formatRoubles(snapshot.traderPrice, tag)}`],
    [t('bestChannel'), channelLabel(snapshot, t)],
    [t('change48h'), snapshot.change48h === null ? '—' : signedPercent(snapshot.change48h, tag)],
    [t('perSlot'), `₽ ${formatRoubles(snapshot.perSlot, tag)}`],
  ];
  return (
    <section className="panel market-snapshot" data-testid="market-snapshot">
      <span className="eyebrow">{t('snapshot')}</span>
      <div className="market-snapshot-head">
        {item.icon_url && <img src={item.icon_url} alt="" width={48} height={48} />}
        <h2>{item.name}</h2>
      </div>
      <dl className="market-facts">
        {figures.map(([label, value]) => (
          <div key={label}>
            <dt>{label}</dt>
            <dd>{value}</dd>
          </div>
        ))}
      </dl>
      <small className="muted">{t('snapshotSource')}</small>
    </section>
  );
}

export function MetricsRow({ trend, now }: { trend: MarketTrend; now: number }) {
  const t = useMarketText();
  const tag = useTag();
  return (
    <div className="market-metrics" data-testid="market-metrics">
      {trendMetrics(trend, now, t, tag).map((metric) => (
        <section key={metric.id} className="panel market-metric" data-metric={metric.id}>
          <span className="eyebrow">{metric.label}</span>
          <strong>{metric.value}</strong>
          <small className="muted">{metric.note}</small>
        </section>
      ))}
    </div>
  );
}

export function QualityPanel({ trend }: { trend: MarketTrend }) {
  const t = useMarketText();
  const tag = useTag();
  return (
    <section className="panel market-quality" data-testid="market-quality">
      <span className="eyebrow">
        {t('qualityTitle')}
        {trend.dataset_version}
      </span>
      <dl className="market-quality-figures">
        {qualityFigures(trend).map((figure) => (
          <div key={figure.key} className={figure.negative ? 'negative' : undefined} data-quality={figure.key}>
            <dd>{figure.value}</dd>
            <dt>{t(figure.key)}</dt>
          </div>
        ))}
      </dl>
      <p className="muted">{qualityLine(trend, t, tag)}</p>
    </section>
  );
}
