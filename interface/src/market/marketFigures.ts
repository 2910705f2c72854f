// Every figure and text the market view derives from a trend or a catalogue item.

import type { CatalogItem } from '../accounting/catalogItem';
import { formatFixed, formatRoubles } from '../shell/i18n/numbers';
import type { MarketTrend } from './marketData';
import type { MarketMessage, MarketText } from './messages';

const HOUR_MS = 3_600_000;

/** Hours since the newest observation, never negative; null without a readable time. */
export function seriesAgeHours(lastObservedAt: string | null, now: number): number | null {
  if (lastObservedAt === null) return null;
  const observed = Date.parse(lastObservedAt);
  if (Number.isNaN(observed)) return null;
  return Math.max(0, now - observed) / HOUR_MS;
}

/** One decimal in the language's form with "%", and "+" in front of a value above 0. */
export function signedPercent(value: number, tag: string): string {
  return `${value > 0 ? '+' : ''}${formatFixed(value, tag, 1)}%`;
}

const REASONS: Readonly<Record<string, MarketMessage>> = {
  insufficient_samples: 'reasonInsufficientSamples',
  no_baseline_advantage: 'reasonNoBaselineAdvantage',
  forecast_disabled: 'reasonForecastDisabled',
  drift_detected: 'reasonDriftDetected',
  poor_data_quality: 'reasonPoorDataQuality',
};

/** Why the forecast is hidden; any reason the view does not know means it passed. */
export function reasonKey(reason: string): MarketMessage {
  return (Object.hasOwn(REASONS, reason) && REASONS[reason]) || 'reasonPassed';
}

export function directionKey(direction: string): MarketMessage {
  if (direction === 'rising') return 'directionRising';
  if (direction === 'falling') return 'directionFalling';
  if (direction === 'insufficient_data') return 'directionInsufficient';
  return 'directionStable';
}

/** The age as the current-price note ends: outdated, fresh, or whole hours ago. */
export function freshnessText(trend: Pick<MarketTrend, 'stale' | 'last_observed_at'>, now: number, t: MarketText): string {
  if (trend.stale) return t('outdated');
  const hours = seriesAgeHours(trend.last_observed_at, now);
  if (hours === null || hours < 1) return t('fresh');
  return `${Math.floor(hours)}${t('hoursAgo')}`;
}

/** The age as the stale notice says it. */
export function latestObservationText(lastObservedAt: string | null, now: number, t: MarketText): string {
  const hours = seriesAgeHours(lastObservedAt, now);
  const age = hours === null || hours < 1 ? t('lessThanHour') : `${Math.floor(hours)}${t('hoursAgo')}`;
  return `${t('latestObservation')}${age}${t('staleTail')}`;
}

export interface Metric {
  id: 'price' | 'change' | 'direction' | 'forecast';
  label: string;
  value: string;
  note: string;
}

export function currentPrice(trend: Pick<MarketTrend, 'history'>): number {
  return trend.history.at(-1)?.price ?? 0;
}

export function trendMetrics(trend: MarketTrend, now: number, t: MarketText, tag: string): Metric[] {
  const forecastNote =
    trend.forecast_available && trend.backtest
      ? `${trend.backtest.baseline} · +${formatFixed(trend.backtest.improvement_percent, tag, 1)}%`
      : t(reasonKey(trend.forecast_reason));
  return [
    {
      id: 'price',
      label: t('currentPrice'),
      value: `₽ ${formatRoubles(currentPrice(trend), tag)}`,
      note: `${trend.samples} ${t('uniquePoints')} ${freshnessText(trend, now, t)}`,
    },
    { id: 'change', label: t('change'), value: signedPercent(trend.change_percent, tag), note: t('forPeriod') },
    { id: 'direction', label: t('direction'), value: t(directionKey(trend.direction)), note: t('historicalTrend') },
    {
      id: 'forecast',
      label: t('forecast'),
      value: trend.forecast_available ? `${Math.round(trend.confidence * 100)}%` : t('hidden'),
      note: forecastNote,
    },
  ];
}

/** The sentence under the price chart: the reason, the 24-hour figure when there is one, the disclaimer. */
export function forecastSummary(trend: Pick<MarketTrend, 'forecast' | 'forecast_reason'>, t: MarketText, tag: string): string {
  let text = `${t(reasonKey(trend.forecast_reason))}.`;
  const last = trend.forecast.at(-1);
  if (last) {
    text +=
      `${t('after24Hours')}${formatRoubles(last.predicted_price, tag)}` +
      `${t('interval')}${formatRoubles(last.lower_price, tag)}${t('intervalTo')}${formatRoubles(last.upper_price, tag)}.`;
  }
  return `${text} ${t('disclaimer')}`;
}

export interface QualityFigure {
  key: MarketMessage;
  value: string;
  negative: boolean;
}

export function qualityFigures(trend: Pick<MarketTrend, 'data_quality'>): QualityFigure[] {
  const quality = trend.data_quality;
  return [
    { key: 'quality', value: `${Math.round(quality.quality_score * 100)}%`, negative: false },
    { key: 'unique', value: String(quality.unique_timestamps), negative: false },
    { key: 'emissions', value: String(quality.outlier_count), negative: false },
    { key: 'conflicts', value: String(quality.source_conflict_count), negative: false },
    { key: 'ruptures', value: String(quality.gap_count), negative: quality.gap_count > 0 },
  ];
}

export function qualityLine(trend: Pick<MarketTrend, 'data_quality' | 'drift_score' | 'retraining_recommended'>, t: MarketText, tag: string): string {
  const quality = trend.data_quality;
  const step = quality.expected_interval_hours === null ? '—' : formatFixed(quality.expected_interval_hours, tag, 1);
  return (
    `${t('sources')} ${quality.sources.join(', ')} ${t('step')} ${step}${t('maxGap')} ${formatFixed(quality.largest_gap_hours, tag, 1)}` +
    `${t('drift')} ${formatFixed(trend.drift_score * 100, tag, 1)}%${trend.retraining_recommended ? t('retraining') : ''}`
  );
}

export interface Snapshot {
  fleaPrice: number;
  traderPrice: number;
  /** The trader's name, or null when the flea market pays at least as much. */
  channel: { kind: 'flea' } | { kind: 'trader'; name: string | null };
  change48h: number | null;
  perSlot: number;
}

const priceOrNull = (value: number | null | undefined): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

/**
 * The live prices of a catalogue item: where to sell it and what one inventory cell of it earns.
 * With a shown series, its newest price is the flea price: the catalogue's figure comes from
 * another feed, and the page must not show two current prices for one item.
 */
export function itemSnapshot(item: CatalogItem, seriesPrice: number | null = null): Snapshot {
  const fleaPrice = priceOrNull(seriesPrice) ?? priceOrNull(item.flea_price) ?? priceOrNull(item.avg_24h_price) ?? 0;
  const traderPrice = priceOrNull(item.best_trader_price) ?? 0;
  const change = priceOrNull(item.change_48h_percent);
  return {
    fleaPrice,
    traderPrice,
    channel: fleaPrice >= traderPrice ? { kind: 'flea' } : { kind: 'trader', name: item.best_trader_name },
    change48h: change,
    perSlot: Math.round(Math.max(fleaPrice, traderPrice) / Math.max(1, item.width * item.height)),
  };
}

export function channelLabel(snapshot: Snapshot, t: MarketText): string {
  if (snapshot.channel.kind === 'flea') return t('fleaMarket');
  return snapshot.channel.name ?? t('trader');
}
