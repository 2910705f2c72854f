import { describe, expect, it } from 'vitest';
import type { CatalogItem } from '../accounting/catalogItem';
import { normalizeTrend } from './marketData';
import {
  channelLabel,
  forecastSummary,
  freshnessText,
  itemSnapshot,
  latestObservationText,
  qualityFigures,
  qualityLine,
  reasonKey,
  seriesAgeHours,
  signedPercent,
  trendMetrics,
} from './marketFigures';
import { marketTextFor } from './messages';
import { hoursBefore, NOW, testTrend } from './testTrend';

const t = marketTextFor('en');
const metricTexts = (overrides: Parameters<typeof testTrend>[0]) =>
  Object.fromEntries(trendMetrics(testTrend(overrides), NOW, t, 'en-US').map((metric) => [metric.id, [metric.value, metric.note]]));

describe('series age', () => {
  it.each([
    [hoursBefore(0.5), 0.5],
    [hoursBefore(5.7), 5.7],
    [hoursBefore(-2), 0],
    [null, null],
    ['not a time', null],
  ])('from %s is %s hours', (observed, hours) => {
    const age = seriesAgeHours(observed, NOW);
    if (hours === null) expect(age).toBeNull();
    else expect(age).toBeCloseTo(hours, 9);
  });

  it.each([
    [{ stale: false, last_observed_at: hoursBefore(0.5) }, 'fresh', 'Latest observation: less than an hour ago. Solutions are shown with a warning.'],
    [{ stale: false, last_observed_at: hoursBefore(5.7) }, '5 hours ago', 'Latest observation: 5 hours ago. Solutions are shown with a warning.'],
    [{ stale: false, last_observed_at: hoursBefore(1) }, '1 hours ago', 'Latest observation: 1 hours ago. Solutions are shown with a warning.'],
    [{ stale: true, last_observed_at: hoursBefore(0.5) }, 'outdated', 'Latest observation: less than an hour ago. Solutions are shown with a warning.'],
    [{ stale: true, last_observed_at: hoursBefore(30) }, 'outdated', 'Latest observation: 30 hours ago. Solutions are shown with a warning.'],
  ])('%o reads "%s" in the price note and in the stale notice', (trend, note, notice) => {
    expect(freshnessText(trend, NOW, t)).toBe(note);
    expect(latestObservationText(trend.last_observed_at, NOW, t)).toBe(notice);
  });
});

describe('metrics', () => {
  it('shows price, change, direction and an accepted forecast with its backtest', () => {
    expect(metricTexts({})).toEqual({
      price: ['₽ 150', '48 unique points · fresh'],
      change: ['+4.3%', 'for the available period'],
      direction: ['GROWTH', 'historical trend'],
      forecast: ['73%', 'last-value · +12.3%'],
    });
  });

  it('hides a forecast that lacks samples and says why', () => {
    const metrics = metricTexts({ forecast_available: false, forecast_reason: 'insufficient_samples', forecast: [] });
    expect(metrics.forecast).toEqual(['HIDDEN', 'Minimum 12 observations required']);
  });

  it('shows ₽ 0 for a trend without history and groups large prices', () => {
    expect(metricTexts({ history: [], forecast: [] }).price?.[0]).toBe('₽ 0');
    expect(metricTexts({ history: [{ price: 1234567.4 }] }).price?.[0]).toBe('₽ 1,234,567');
  });

  it('gives the reason text when an accepted forecast has no backtest', () => {
    expect(metricTexts({ backtest: null }).forecast).toEqual(['73%', 'The model has passed walk-forward testing']);
  });

  it.each([
    ['rising', 3.04, 'GROWTH', '+3.0%'],
    ['falling', -2.26, 'REDUCTION', '-2.3%'],
    ['insufficient_data', 0, 'LITTLE DATA', '0.0%'],
    ['flat', 0.04, 'STABLE', '+0.0%'],
    ['', -0.04, 'STABLE', '-0.0%'],
  ])('direction %s and change %s read %s and %s', (direction, change_percent, directionText, changeText) => {
    const metrics = metricTexts({ direction, change_percent });
    expect(metrics.direction?.[0]).toBe(directionText);
    expect(metrics.change?.[0]).toBe(changeText);
  });

  it.each([
    ['insufficient_samples', 'Minimum 12 observations required'],
    ['no_baseline_advantage', 'The model did not outperform a simple baseline'],
    ['forecast_disabled', 'Forecast disabled'],
    ['drift_detected', 'Mode shift detected - retraining required'],
    ['poor_data_quality', 'Row quality below threshold'],
    ['passed', 'The model has passed walk-forward testing'],
    ['toString', 'The model has passed walk-forward testing'],
    ['', 'The model has passed walk-forward testing'],
  ])('reason %s reads "%s"', (reason, text) => {
    expect(t(reasonKey(reason))).toBe(text);
  });
});

describe('forecast summary', () => {
  it('states the 24-hour price and its interval when the forecast has points', () => {
    const trend = testTrend({ forecast: [{ predicted_price: 1, lower_price: 1, upper_price: 1 }, { predicted_price: 12345.6, lower_price: 11000, upper_price: 13999.5 }] });
    expect(forecastSummary(trend, t, 'en-US')).toBe(
      'The model has passed walk-forward testing. After 24 hours: ₽12,346, interval ₽11,000–₽14,000. Forecast is experimental and is not a price guarantee.',
    );
  });

  it('gives only the reason and the disclaimer without forecast points', () => {
    const trend = testTrend({ forecast_available: false, forecast_reason: 'drift_detected', forecast: [] });
    expect(forecastSummary(trend, t, 'en-US')).toBe('Mode shift detected - retraining required. Forecast is experimental and is not a price guarantee.');
  });
});

describe('data quality', () => {
  it('lists the figures and marks gaps as negative', () => {
    expect(qualityFigures(testTrend()).map((figure) => [figure.key, figure.value, figure.negative])).toEqual([
      ['quality', '88%', false],
      ['unique', '48', false],
      ['emissions', '2', false],
      ['conflicts', '1', false],
      ['ruptures', '0', false],
    ]);
    const gappy = testTrend({ data_quality: { ...testTrend().data_quality, gap_count: 3 } });
    expect(qualityFigures(gappy).at(-1)).toEqual({ key: 'ruptures', value: '3', negative: true });
  });

  it.each([
    [{}, 'Sources: flea, community · step 6.0h. max gap 12.3h · drift 12.3%'],
    [
      { retraining_recommended: true, drift_score: 0.5, data_quality: { ...testTrend().data_quality, expected_interval_hours: null, sources: [] } },
      'Sources:  · step —h. max gap 12.3h · drift 50.0% · RETRAINING REQUIRED',
    ],
  ])('the source line of %o', (overrides, line) => {
    expect(qualityLine(testTrend(overrides), t, 'en-US')).toBe(line);
  });
});

function item(overrides: Partial<CatalogItem>): CatalogItem {
  return {
    id: '5c94bbff86f7747ee735c08f',
    name: 'Card',
    icon_url: null,
    width: 1,
    height: 1,
    avg_24h_price: null,
    flea_price: null,
    best_trader_price: null,
    best_trader_name: null,
    ...overrides,
  };
}

describe('live snapshot', () => {
  it.each([
    ['flea above trader', { flea_price: 9000, avg_24h_price: 1, best_trader_price: 8000, best_trader_name: 'Therapist' }, 9000, 8000, 'Flea Market', 9000],
    ['equal prices go to the flea market', { flea_price: 500, best_trader_price: 500, best_trader_name: 'Mechanic' }, 500, 500, 'Flea Market', 500],
    ['24-hour average without a flea price', { avg_24h_price: 700, best_trader_price: 100 }, 700, 100, 'Flea Market', 700],
    ['trader pays more', { flea_price: 100, best_trader_price: 600, best_trader_name: 'Therapist' }, 100, 600, 'Therapist', 600],
    ['unnamed trader', { best_trader_price: 60 }, 0, 60, 'Trader', 60],
    ['no prices', {}, 0, 0, 'Flea Market', 0],
    ['a 2 × 3 item', { flea_price: 6001, width: 2, height: 3 }, 6001, 0, 'Flea Market', 1000],
  ])('%s', (_, overrides, flea, trader, channel, perSlot) => {
    const snapshot = itemSnapshot(item(overrides));
    expect([snapshot.fleaPrice, snapshot.traderPrice, channelLabel(snapshot, t), snapshot.perSlot]).toEqual([flea, trader, channel, perSlot]);
  });

  it('takes the shown series\' newest price as the one current flea price', () => {
    const snapshot = itemSnapshot(item({ flea_price: 4_655_629, best_trader_price: 2_851_859, width: 3, height: 3 }), 4_581_243);
    expect([snapshot.fleaPrice, channelLabel(snapshot, t), snapshot.perSlot]).toEqual([4_581_243, 'Flea Market', 509_027]);
    expect(itemSnapshot(item({ flea_price: 900 }), null).fleaPrice).toBe(900);
  });

  it.each([
    [undefined, null],
    [null, null],
    [1.25, 1.25],
  ])('48-hour change %s is %s', (change, shown) => {
    expect(itemSnapshot(item({ change_48h_percent: change })).change48h).toBe(shown);
  });

  it.each([
    [1.25, 'en-US', '+1.3%'],
    [-3.44, 'en-US', '-3.4%'],
    [-100, 'ru-RU', '-100,0%'],
    [54.66, 'ru-RU', '+54,7%'],
    [0, 'zh-CN', '0.0%'],
  ])('a change of %s in %s reads %s', (change, tag, text) => {
    expect(signedPercent(change, tag)).toBe(text);
  });
});

describe('trend answers', () => {
  it('reads a sparse or mistyped answer without failing', () => {
    const trend = normalizeTrend({ history: [{ price: 'x' }, { price: 12 }, null], forecast: [{ predicted_price: 20 }], last_observed_at: 'yesterday', backtest: null });
    expect(trend.history).toEqual([{ price: 12 }]);
    expect(trend.forecast).toEqual([{ predicted_price: 20, lower_price: 20, upper_price: 20 }]);
    expect(trend.last_observed_at).toBeNull();
    expect(trend.backtest).toBeNull();
    expect(trend.data_quality.expected_interval_hours).toBeNull();
  });
});
