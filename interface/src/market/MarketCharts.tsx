import type { ReactNode } from 'react';
import { usePreference } from '../preferences/preferencesStore';
import { formatDayMonth } from '../journal/journalFormat';
import { localeTag } from '../shell/i18n/locale';
import { formatNumber } from '../shell/i18n/numbers';
import { ChartAxes, chartViewBox, spacedIndices, valueLabels, type AxisLabel } from '../shell/widgets/ChartAxes';
import {
  CHART_HEIGHT, CHART_WIDTH, GRID_HEIGHTS, polylinePoints, priceChart, seasonIndexRange, seasonLines, type ChartPoint,
} from './chartGeometry';
import type { MarketTrend, SeasonSeries } from './marketData';
import { forecastSummary } from './marketFigures';
import { useMarketText } from './messages';

function ChartFrame({ label, testId, values, dates = [], children }: {
  label: string;
  testId: string;
  values: readonly AxisLabel[];
  dates?: readonly AxisLabel[];
  children: ReactNode;
}) {
  return (
    <svg className="market-chart" viewBox={chartViewBox(CHART_WIDTH, CHART_HEIGHT)} role="img" aria-label={label} data-testid={testId}>
      {GRID_HEIGHTS.map((y) => (
        <line key={y} className="grid-line" x1={0} x2={CHART_WIDTH} y1={y} y2={y} />
      ))}
      <ChartAxes width={CHART_WIDTH} height={CHART_HEIGHT} left={values} bottom={dates} />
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
  const dated = chart.times.filter((time) => time.at !== '');
  const dates = spacedIndices(dated.length).flatMap((i) => {
    const time = dated[i];
    return time ? [{ at: time.x, text: formatDayMonth(time.at, tag) }] : [];
  });
  return (
    <section className="panel market-chart-panel" data-testid="market-price-chart">
      <span className="eyebrow">
        {t('chartEyebrow')}
        {trend.model}
      </span>
      <h2>{trend.item_name}</h2>
      <ChartFrame
        label={trend.item_name}
        testId="price-chart"
        values={valueLabels(chart.bottom, chart.top, CHART_HEIGHT, (value) => formatNumber(Math.round(value), tag))}
        dates={dates}
      >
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
  const tag = localeTag(usePreference('locale'));
  const lines = seasonLines(seasons);
  if (lines.length === 0) return null;
  const { bottom, top } = seasonIndexRange(seasons);
  return (
    <section className="panel market-seasons" data-testid="season-comparison">
      <span className="eyebrow">{t('wipeOverlay')}</span>
      <h2>{t('wipeOverlayCaption')}</h2>
      <ChartFrame
        label={t('wipeOverlay')}
        testId="season-chart"
        values={valueLabels(bottom, top, CHART_HEIGHT, (value) => formatNumber(value, tag, 1))}
      >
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
