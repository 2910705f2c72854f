// The market answers of the knowledge service: an item's price trend with its forecast, and its
// price index per season. Answers are read loosely: a missing or mistyped member takes a neutral value.

import { api, ApiError, type ApiClient } from '../shell/apiClient';
import { finiteOrNull } from '../shell/looseValues';

export interface TrendObservation {
  price: number;
  /** ISO time of the observation, when the answer gave one. */
  observed_at?: string;
}

export interface ForecastPoint {
  /** ISO time the prediction is for, when the answer gave one. */
  at?: string;
  predicted_price: number;
  lower_price: number;
  upper_price: number;
}

export interface Backtest {
  baseline: string;
  improvement_percent: number;
}

export interface DataQuality {
  quality_score: number;
  unique_timestamps: number;
  outlier_count: number;
  source_conflict_count: number;
  gap_count: number;
  sources: string[];
  expected_interval_hours: number | null;
  largest_gap_hours: number;
}

export interface MarketTrend {
  item_name: string;
  model: string;
  dataset_version: string;
  history: TrendObservation[];
  forecast: ForecastPoint[];
  forecast_available: boolean;
  forecast_reason: string;
  confidence: number;
  backtest: Backtest | null;
  samples: number;
  change_percent: number;
  direction: string;
  /** Time of the newest observation; null when the answer had none readable. */
  last_observed_at: string | null;
  stale: boolean;
  drift_score: number;
  retraining_recommended: boolean;
  data_quality: DataQuality;
}

export interface SeasonPoint {
  price_index: number;
}

export interface SeasonSeries {
  season_id: string;
  points: SeasonPoint[];
}

type Loose = Record<string, unknown>;

const record = (value: unknown): Loose => (typeof value === 'object' && value !== null && !Array.isArray(value) ? (value as Loose) : {});
const records = (value: unknown): Loose[] => (Array.isArray(value) ? value.map(record) : []);
const number = (value: unknown): number => finiteOrNull(value) ?? 0;
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

function normalizeQuality(value: unknown): DataQuality {
  const raw = record(value);
  return {
    quality_score: number(raw.quality_score),
    unique_timestamps: number(raw.unique_timestamps),
    outlier_count: number(raw.outlier_count),
    source_conflict_count: number(raw.source_conflict_count),
    gap_count: number(raw.gap_count),
    sources: Array.isArray(raw.sources) ? raw.sources.filter((source) => typeof source === 'string') : [],
    expected_interval_hours: finiteOrNull(raw.expected_interval_hours),
    largest_gap_hours: number(raw.largest_gap_hours),
  };
}

function normalizeBacktest(value: unknown): Backtest | null {
  if (typeof value !== 'object' || value === null) return null;
  const raw = record(value);
  return { baseline: text(raw.baseline), improvement_percent: number(raw.improvement_percent) };
}

/** A trend answer in the form the view reads; points without a price are left out. */
export function normalizeTrend(value: unknown): MarketTrend {
  const raw = record(value);
  const lastObserved = text(raw.last_observed_at);
  return {
    item_name: text(raw.item_name),
    model: text(raw.model),
    dataset_version: text(raw.dataset_version),
    history: records(raw.history).flatMap((point) => {
      const price = finiteOrNull(point.price);
      const observedAt = text(point.observed_at);
      return price === null ? [] : [{ price, ...(observedAt ? { observed_at: observedAt } : {}) }];
    }),
    forecast: records(raw.forecast).flatMap((point) => {
      const predicted = finiteOrNull(point.predicted_price);
      if (predicted === null) return [];
      const at = text(point.at);
      return [{
        ...(at ? { at } : {}),
        predicted_price: predicted,
        lower_price: finiteOrNull(point.lower_price) ?? predicted,
        upper_price: finiteOrNull(point.upper_price) ?? predicted,
      }];
    }),
    forecast_available: raw.forecast_available === true,
    forecast_reason: text(raw.forecast_reason),
    confidence: number(raw.confidence),
    backtest: normalizeBacktest(raw.backtest),
    samples: number(raw.samples),
    change_percent: number(raw.change_percent),
    direction: text(raw.direction),
    last_observed_at: lastObserved === '' || Number.isNaN(Date.parse(lastObserved)) ? null : lastObserved,
    stale: raw.stale === true,
    drift_score: number(raw.drift_score),
    retraining_recommended: raw.retraining_recommended === true,
    data_quality: normalizeQuality(raw.data_quality),
  };
}

/** A seasons answer in the form the view reads; seasons without an id are left out. */
export function normalizeSeasons(value: unknown): SeasonSeries[] {
  if (!Array.isArray(value)) throw new ApiError('Invalid market seasons response', 'unknown');
  return records(value).flatMap((season) => {
    const id = text(season.season_id);
    if (id === '') return [];
    const points = records(season.points).flatMap((point) => {
      const index = finiteOrNull(point.price_index);
      return index === null ? [] : [{ price_index: index }];
    });
    return [{ season_id: id, points }];
  });
}

export interface MarketRequestOptions {
  signal?: AbortSignal;
  client?: ApiClient;
}

function itemPath(itemId: string, leaf: 'trend' | 'seasons'): string {
  return `/v1/market/items/${encodeURIComponent(itemId)}/${leaf}`;
}

export const FORECAST_HOURS = 24;

export async function fetchTrend(itemId: string, seasonId: string, options: MarketRequestOptions = {}): Promise<MarketTrend> {
  const { signal, client = api } = options;
  const query = new URLSearchParams({ mode: 'regular', season_id: seasonId, forecast_hours: String(FORECAST_HOURS) });
  const answer = await client.request<unknown>(`${itemPath(itemId, 'trend')}?${query}`, { signal });
  if (typeof answer !== 'object' || answer === null || Array.isArray(answer)) {
    throw new ApiError('Invalid market trend response', 'unknown');
  }
  return normalizeTrend(answer);
}

export async function fetchSeasons(itemId: string, options: MarketRequestOptions = {}): Promise<SeasonSeries[]> {
  const { signal, client = api } = options;
  const query = new URLSearchParams({ mode: 'regular' });
  return normalizeSeasons(await client.request<unknown>(`${itemPath(itemId, 'seasons')}?${query}`, { signal }));
}
