import { describe, expect, it } from 'vitest';
import { polylinePoints, priceChart, SEASON_COLORS, seasonLines } from './chartGeometry';
import type { SeasonSeries } from './marketData';
import { testTrend } from './testTrend';

describe('price chart geometry', () => {
  it('places history and forecast on one scale over prices and interval bounds', () => {
    // min 100, max 210 (an upper bound), four positions across 760.
    const chart = priceChart(testTrend());
    expect(chart.history).toEqual([
      { x: 0, y: 220 },
      { x: 253.3, y: 20 },
      { x: 506.7, y: 120 },
    ]);
    expect(chart.forecast).toEqual([
      { x: 506.7, y: 120 },
      { x: 760, y: 60 },
    ]);
    expect(polylinePoints(chart.forecast)).toBe('506.7,120 760,60');
    expect([chart.bottom, chart.top]).toEqual([100, 210]);
  });

  it('dates the positions of history and forecast for the date axis', () => {
    const chart = priceChart(testTrend({
      history: [{ price: 1, observed_at: '2026-03-01T00:00:00Z' }, { price: 2 }],
      forecast: [{ at: '2026-03-03T00:00:00Z', predicted_price: 3, lower_price: 3, upper_price: 3 }],
    }));
    expect(chart.times).toEqual([
      { x: 0, at: '2026-03-01T00:00:00Z' },
      { x: 380, at: '' },
      { x: 760, at: '2026-03-03T00:00:00Z' },
    ]);
  });

  it.each([
    ['a hidden forecast', { forecast_available: false, forecast_reason: 'insufficient_samples', forecast: [] }],
    ['an available forecast without points', { forecast: [] }],
  ])('draws no forecast line for %s', (_, overrides) => {
    const chart = priceChart(testTrend(overrides));
    expect(chart.forecast).toEqual([]);
    expect(chart.history.at(-1)).toEqual({ x: 760, y: 110 });
  });

  it('keeps the room of a rejected forecast on both axes', () => {
    const chart = priceChart(testTrend({ forecast_available: false }));
    expect(chart.forecast).toEqual([]);
    expect(chart.history[2]).toEqual({ x: 506.7, y: 120 });
  });

  it.each([
    ['no points at all', [], []],
    ['a single price', [{ price: 700 }], [{ x: 0, y: 220 }]],
    ['a flat series', [{ price: 5 }, { price: 5 }], [{ x: 0, y: 220 }, { x: 760, y: 220 }]],
  ])('handles %s', (_, history, expected) => {
    const chart = priceChart(testTrend({ history, forecast: [] }));
    expect(chart).toMatchObject({ history: expected, forecast: [] });
  });

  it('starts the forecast at the first position when there is no history', () => {
    const chart = priceChart(testTrend({ history: [] }));
    expect(chart.forecast).toEqual([{ x: 0, y: 132 }]);
  });
});

function season(id: string, indices: number[]): SeasonSeries {
  return { season_id: id, points: indices.map((price_index) => ({ price_index })) };
}

describe('season comparison geometry', () => {
  it('compares nothing with a single season', () => {
    expect(seasonLines([season('wipe-1', [100, 120])])).toEqual([]);
  });

  it('draws two seasons across the longest one, scaled over both', () => {
    const lines = seasonLines([season('wipe-1', [100, 150]), season('wipe-2', [100, 80, 120])]);
    expect(lines.map((line) => line.color)).toEqual([SEASON_COLORS[0], SEASON_COLORS[1]]);
    // min 80, max 150: three positions.
    expect(lines[0]?.points).toEqual([
      { x: 0, y: 157.1 },
      { x: 380, y: 0 },
    ]);
    expect(lines[1]?.points).toEqual([
      { x: 0, y: 157.1 },
      { x: 380, y: 220 },
      { x: 760, y: 94.3 },
    ]);
  });

  it('keeps the first five of seven seasons, in their colours, ignoring the rest for the scale', () => {
    const seasons = [1, 2, 3, 4, 5, 6, 7].map((n) => season(`wipe-${n}`, n === 6 ? [100, 1000, 5, 7, 9, 11] : [100, 100 + n]));
    const lines = seasonLines(seasons);
    expect(lines.map((line) => [line.seasonId, line.color])).toEqual([
      ['wipe-1', '#a6cf55'],
      ['wipe-2', '#d6a94b'],
      ['wipe-3', '#7ca9c7'],
      ['wipe-4', '#c07878'],
      ['wipe-5', '#9b83c6'],
    ]);
    // Scale 100..105 and two positions, as if the sixth season never came.
    expect(lines[4]?.points).toEqual([
      { x: 0, y: 220 },
      { x: 760, y: 0 },
    ]);
  });
});
