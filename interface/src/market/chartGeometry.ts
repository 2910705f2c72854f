// Coordinates of the market charts: a 760 × 220 drawing area (y grows downwards) inside the
// picture box below, values scaled between their minimum and maximum.

import type { MarketTrend, SeasonSeries } from './marketData';

export const CHART_WIDTH = 760;
export const CHART_HEIGHT = 220;
export const GRID_HEIGHTS = [55, 110, 165] as const;
export const SEASON_COLORS = ['#a6cf55', '#d6a94b', '#7ca9c7', '#c07878', '#9b83c6'] as const;
export const MAX_COMPARED_SEASONS = SEASON_COLORS.length;

export interface ChartPoint {
  x: number;
  y: number;
}

interface Scale {
  min: number;
  span: number;
  count: number;
}

const oneDecimal = (value: number): number => Math.round(value * 10) / 10;

function scaleOf(values: readonly number[], count: number): Scale {
  const min = values.length === 0 ? 0 : Math.min(...values);
  const max = values.length === 0 ? 1 : Math.max(...values);
  const span = max - min;
  return { min, span: span === 0 ? 1 : span, count };
}

function place(scale: Scale, position: number, value: number): ChartPoint {
  return {
    x: oneDecimal((position / Math.max(1, scale.count - 1)) * CHART_WIDTH),
    y: oneDecimal(CHART_HEIGHT - ((value - scale.min) / scale.span) * CHART_HEIGHT),
  };
}

/** The `points` attribute of an SVG polyline. */
export function polylinePoints(points: readonly ChartPoint[]): string {
  return points.map(({ x, y }) => `${x},${y}`).join(' ');
}

export interface PriceChart {
  history: ChartPoint[];
  /** From the last history point through the predicted prices; empty when no forecast is shown. */
  forecast: ChartPoint[];
  /** The prices at the bottom and the top of the drawing area. */
  bottom: number;
  top: number;
  /** Horizontal positions of the dated points, history then forecast, for the date axis. */
  times: { x: number; at: string }[];
}

/**
 * History and forecast share one scale over every price, predicted price and interval bound, and
 * one horizontal axis over all their points, so that the forecast continues where history ends.
 */
export function priceChart(trend: Pick<MarketTrend, 'history' | 'forecast' | 'forecast_available'>): PriceChart {
  const values = [
    ...trend.history.map((point) => point.price),
    ...trend.forecast.flatMap((point) => [point.predicted_price, point.lower_price, point.upper_price]),
  ];
  const scale = scaleOf(values, trend.history.length + trend.forecast.length);
  const history = trend.history.map((point, position) => place(scale, position, point.price));
  const axis = { bottom: scale.min, top: scale.min + scale.span };
  const historyTimes = trend.history.map((point, position) => ({ x: place(scale, position, 0).x, at: point.observed_at ?? '' }));
  if (!trend.forecast_available || trend.forecast.length === 0) return { history, forecast: [], ...axis, times: historyTimes };
  const start = history.at(-1);
  const predicted = trend.forecast.map((point, index) => place(scale, trend.history.length + index, point.predicted_price));
  const forecastTimes = trend.forecast.map((point, index) => ({ x: place(scale, trend.history.length + index, 0).x, at: point.at ?? '' }));
  return { history, forecast: start ? [start, ...predicted] : predicted, ...axis, times: [...historyTimes, ...forecastTimes] };
}

export interface SeasonLine {
  seasonId: string;
  color: string;
  points: ChartPoint[];
}

/** The compared seasons (at most the first five) drawn on one index scale; none for fewer than two. */
function seasonScale(compared: readonly SeasonSeries[]): Scale {
  return scaleOf(
    compared.flatMap((season) => season.points.map((point) => point.price_index)),
    Math.max(...compared.map((season) => season.points.length)),
  );
}

/** The price indices at the bottom and the top of the season comparison. */
export function seasonIndexRange(seasons: readonly SeasonSeries[]): { bottom: number; top: number } {
  const scale = seasonScale(seasons.slice(0, MAX_COMPARED_SEASONS));
  return { bottom: scale.min, top: scale.min + scale.span };
}

export function seasonLines(seasons: readonly SeasonSeries[]): SeasonLine[] {
  if (seasons.length < 2) return [];
  const compared = seasons.slice(0, MAX_COMPARED_SEASONS);
  const scale = seasonScale(compared);
  return compared.map((season, index) => ({
    seasonId: season.season_id,
    color: SEASON_COLORS[index] ?? SEASON_COLORS[0],
    points: season.points.map((point, position) => place(scale, position, point.price_index)),
  }));
}
