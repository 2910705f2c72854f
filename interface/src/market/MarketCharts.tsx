import type { ReactNode } from 'react';
import { usePreference } from '../preferences/preferencesStore';
import { localeTag } from '../shell/i18n/locale';
import { CHART_VIEW_BOX, CHART_WIDTH, GRID_HEIGHTS, polylinePoints, priceChart, seasonLines, type ChartPoint } from './chartGeometry';
import type { MarketTrend, SeasonSeries } from './marketData';
import { forecastSummary } from './marketFigures';
import { useMarketText } from './messages';

function ChartFrame({ label, testId, children }: { label: string; testId: string; children: ReactNode }) {
  return (
    <svg className="market-chart" viewBox={CHART_VIEW_BOX} role="img" aria-label={label} data-testid={testId}>
      {GRID_HEIGHTS.map((y) => (
        <line key={y} className="grid-line" x1={0} x2={CHART_WIDTH} y1={y} y2={y} />
      ))}
      {children}
    </svg>
  );
}

/** A single point is drawn as a dot, since a one-point polyline shows nothing. */
function Line({ points, className, color }: { points: ChartPoint[]; className: string; color?: string }) {
  const [only] = points;
  if (!only) return null;
  if (points.length === 1) return <circle className={className} cx={only.x} cy={only.y} r={3} style={color ? { fill: color } : undefined} />;
  return <polyline className={className} points={polylinePoints(points)} style={color ? { stroke: color } : undefined} />;
}

export function PriceChart({ trend }: { trend: MarketTrend }) {
  const t = useMarketText();
  const tag = localeTag(usePreference('locale'));
  const chart = priceChart(trend);
  return (
    <section className="panel market-chart-panel" data-testid="market-price-chart">
      <span className="eyebrow">
        {t('chartEyebrow')}
        {trend.model}
      </span>
      <h2>{trend.item_name}</h2>
      <ChartFrame label={trend.item_name} testId="price-chart">
        <Line points={chart.history} className="series-history" />
        <Line points={chart.forecast} className="series-forecast" />
      </ChartFrame>
      <p className="muted market-chart-note">{t(chart.forecast.length > 0 ? 'noteWithForecast' : 'noteHistoryOnly')}</p>
      <p className="market-forecast-summary">{forecastSummary(trend, t, tag)}</p>
    </section>
  );
}

export function SeasonComparison({ seasons }: { seasons: SeasonSeries[] }) {
  const t = useMarketText();
  const lines = seasonLines(seasons);
  if (lines.length === 0) return null;
  return (
    <section className="panel market-seasons" data-testid="season-comparison">
      <span className="eyebrow">{t('wipeOverlay')}</span>
      <h2>{t('wipeOverlayCaption')}</h2>
      <ChartFrame label={t('wipeOverlay')} testId="season-chart">
        {lines.map((line) => (
          <Line key={line.seasonId} points={line.points} className="series-season" color={line.color} />
        ))}
      </ChartFrame>
      <ul className="season-legend">
        {lines.map((line) => (
          <li key={line.seasonId}>
            <span className="season-swatch" style={{ background: line.color }} aria-hidden="true" />
            {line.seasonId}
          </li>
        ))}
      </ul>
      <p className="muted">{t('wipeOverlayNote')}</p>
    </section>
  );
}
