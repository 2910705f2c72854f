import { useEffect, useState } from 'react';
import { errorToBanner } from '../shell/bannerText';
import { DEEP_LINK_EVENT, peekPendingDeepLink, takePendingDeepLink } from '../shell/deepLinks';
import { useVisibleInterval } from '../shell/timers';
import { DataStateBanner } from '../shell/widgets/DataStateBanner';
import { ItemPicker } from './ItemPicker';
import { PriceChart, SeasonComparison } from './MarketCharts';
import { latestObservationText } from './marketFigures';
import { MetricsRow, QualityPanel, SnapshotCard } from './MarketPanels';
import { useMarket, type StatusText } from './marketStore';
import { useMarketText, type MarketText } from './messages';
import './market.css';

/** An item link opens its item here; other links belong to other views. */
function applyPendingItemLink(): void {
  if (peekPendingDeepLink()?.kind !== 'item') return;
  const link = takePendingDeepLink();
  if (link?.kind === 'item') void useMarket.getState().openItemLink(link.itemId);
}

function useItemLinks(): void {
  useEffect(() => {
    applyPendingItemLink();
    window.addEventListener(DEEP_LINK_EVENT, applyPendingItemLink);
    return () => window.removeEventListener(DEEP_LINK_EVENT, applyPendingItemLink);
  }, []);
}

/** The age of a shown series counts in whole hours: a minute's tick keeps it right. */
function useClock(enabled: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useVisibleInterval(() => setNow(Date.now()), 60_000, enabled);
  return now;
}

function statusLine(status: StatusText | null, t: MarketText): string | null {
  if (status === null) return null;
  return 'key' in status ? t(status.key) : status.text;
}

function EmptyState({ hasItem, status }: { hasItem: boolean; status: string | null }) {
  const t = useMarketText();
  return (
    <section className="panel market-empty" data-testid="market-empty">
      <h2>{t(hasItem ? 'historyAccumulating' : 'marketDynamics')}</h2>
      <p className="muted">{status ?? t('emptyHint')}</p>
    </section>
  );
}

export default function MarketView() {
  const t = useMarketText();
  const item = useMarket((state) => state.item);
  const itemId = useMarket((state) => state.itemId);
  const trend = useMarket((state) => state.trend);
  const error = useMarket((state) => state.error);
  const status = statusLine(useMarket((state) => state.status), t);
  const loading = useMarket((state) => state.loading);
  const seasons = useMarket((state) => state.seasons);
  const seasonsState = useMarket((state) => state.seasonsState);
  const market = useMarket.getState;
  useItemLinks();
  const now = useClock(trend !== null);

  return (
    <div className="market-view" data-loading={loading || undefined}>
      <ItemPicker />
      {error !== null && !trend && (
        <DataStateBanner {...errorToBanner(error, t('bannerSubject'))} onAction={() => void market().retry()} />
      )}
      {trend && trend.history.length > 0 ? (
        <>
          {trend.stale && (
            <DataStateBanner
              tone="stale"
              title={t('staleTitle')}
              detail={latestObservationText(trend.last_observed_at, now, t)}
              onAction={() => void market().retry()}
            />
          )}
          <MetricsRow trend={trend} now={now} />
          <PriceChart trend={trend} />
          <div className="market-row">
            {item && <SnapshotCard item={item} trend={trend} />}
            <QualityPanel trend={trend} />
          </div>
          {seasonsState === 'lite' && <DataStateBanner tone="info" title={t('liteTitle')} detail={t('liteDetail')} />}
          {seasonsState === 'failed' && (
            <DataStateBanner
              tone="partial"
              title={t('seasonsFailedTitle')}
              detail={t('seasonsFailedDetail')}
              onAction={() => void market().retrySeasons()}
            />
          )}
          {seasonsState === 'ready' && <SeasonComparison seasons={seasons} />}
        </>
      ) : (
        <div className="market-row">
          {item && <SnapshotCard item={item} />}
          <EmptyState hasItem={item !== null || itemId !== ''} status={status} />
        </div>
      )}
    </div>
  );
}
