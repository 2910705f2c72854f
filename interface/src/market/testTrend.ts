// A small trend answer for the market tests; each test overrides what it is about.

import { normalizeTrend, type MarketTrend } from './marketData';

export const NOW = Date.parse('2026-03-10T12:00:00.000Z');

export function hoursBefore(hours: number): string {
  return new Date(NOW - hours * 3_600_000).toISOString();
}

export function testTrend(overrides: Partial<MarketTrend> = {}): MarketTrend {
  return {
    ...normalizeTrend({
      item_name: 'Graphics card',
      model: 'damped-trend',
      dataset_version: 'r7:wipe-3',
      history: [{ price: 100 }, { price: 200 }, { price: 150 }],
      forecast: [{ predicted_price: 180, lower_price: 160, upper_price: 210 }],
      forecast_available: true,
      forecast_reason: 'passed',
      confidence: 0.734,
      backtest: { baseline: 'last-value', improvement_percent: 12.345 },
      samples: 48,
      change_percent: 4.26,
      direction: 'rising',
      last_observed_at: hoursBefore(0.5),
      stale: false,
      drift_score: 0.1234,
      retraining_recommended: false,
      data_quality: {
        quality_score: 0.876,
        unique_timestamps: 48,
        outlier_count: 2,
        source_conflict_count: 1,
        gap_count: 0,
        sources: ['flea', 'community'],
        expected_interval_hours: 6,
        largest_gap_hours: 12.25,
      },
    }),
    ...overrides,
  };
}
