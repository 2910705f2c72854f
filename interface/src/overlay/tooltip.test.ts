// The tooltip of a box: what it says, where it goes at the page's edges, when it pins, and the
// item's uses from the project's own service.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import { createApiClient } from '../shell/apiClient';
import { followPointer, initialHover, PIN_AFTER_MS, type HoverState } from './hoverPin';
import { createItemContextLoader, parseItemUsage, usageLines } from './itemContext';
import type { AnalysedItem } from './lootAnalysis';
import { cellsText, tooltipContent } from './tooltipContent';
import { placeProgressBox, placeTooltip } from './tooltipPlacement';

const page = { width: 1920, height: 1080 };
const size = { width: 300, height: 200 };

describe('tooltip placement', () => {
  it.each([
    ['in the open: right of and above the point', { x: 500, y: 500 }, { x: 516, y: 284 }],
    ['at the right edge: left of the point', { x: 1700, y: 500 }, { x: 1384, y: 284 }],
    ['at the top: below the point', { x: 500, y: 100 }, { x: 516, y: 116 }],
    ['in the bottom right corner: left and above', { x: 1919, y: 1079 }, { x: 1603, y: 863 }],
    ['near the top left corner of a small page: kept 8 pixels inside', { x: 2, y: 2 }, { x: 18, y: 18 }],
  ])('%s', (_, point, placed) => {
    expect(placeTooltip(point, size, page)).toEqual(placed);
  });

  it('keeps a tooltip larger than the room 8 pixels from the top left', () => {
    expect(placeTooltip({ x: 100, y: 100 }, { width: 400, height: 300 }, { width: 300, height: 200 })).toEqual({ x: 8, y: 8 });
  });

  it('puts the progress box centred above the point, 10 pixels inside, assuming 300 × 110 before it has a size', () => {
    expect(placeProgressBox({ x: 960, y: 540 }, { width: 0, height: 0 }, page)).toEqual({ x: 810, y: 408 });
    expect(placeProgressBox({ x: 5, y: 5 }, { width: 200, height: 100 }, page)).toEqual({ x: 10, y: 10 });
  });
});

function entry(extra: Partial<AnalysedItem['item']>, rest: Partial<AnalysedItem> = {}): AnalysedItem {
  const candidates = [
    { itemId: 'a', name: 'Graphics card', iconUrl: '', width: 2, height: 1, value: 10000, distance: 3, confidence: 87.4 },
    { itemId: 'b', name: 'Tetriz', iconUrl: '', width: 2, height: 1, value: 5000, distance: 9, confidence: 61 },
  ];
  return {
    id: 'loot-0',
    zone: 'loot',
    regionIndex: 0,
    region: { column: 0, row: 0, width: 2, height: 1, confidence: 80, status: 'matched', candidates },
    best: candidates[0] ?? null,
    item: { id: 'loot-0', itemId: 'a', name: 'Graphics card', width: 2, height: 1, value: 10000, source: 'overlay', identified: true, ...extra },
    value: 10000,
    valuePerCell: 5000,
    quality: 'common',
    box: { left: 0, top: 0, width: 1, height: 1 },
    pixels: { left: 0, top: 0, right: 1, bottom: 1 },
    ...rest,
  };
}

describe('tooltip content', () => {
  it('names the better channel and how much better it pays', () => {
    const content = tooltipContent(entry({ fleaPrice: 10000, traderPrice: 8000, traderName: 'Терапевт' }), 'ru', null);
    expect(content).toMatchObject({
      header: 'ПРЕДМЕТ · 2×1',
      flea: { label: 'БАРАХОЛКА', text: '₽ 10\u00a0000', best: true },
      trader: { label: 'ТЕРАПЕВТ', text: '₽ 8\u00a0000', best: false },
      bestExit: 'БАРАХОЛКА · выгоднее на 25%',
      size: '2 слота',
      footer: 'локальный кэш',
      candidates: [],
    });
  });

  it('a trader-only item exits through the trader; a missing price reads as a dash', () => {
    const content = tooltipContent(entry({ traderPrice: 8000 }), 'en', '2026-03-01T09:05:00');
    expect(content).toMatchObject({ flea: { text: '—', best: false }, trader: { label: 'TRADER', best: true }, bestExit: 'TRADER', footer: 'updated 09:05' });
  });

  it('an unmatched region offers its first three candidates under the placeholder name', () => {
    const unsure = entry({ identified: false, name: '' }, { best: null });
    expect(tooltipContent(unsure, 'ru', null)).toMatchObject({ name: 'Неопознанный предмет', candidates: [{ itemId: 'a', text: '1. Graphics card · 87%' }, { itemId: 'b', text: '2. Tetriz · 61%' }] });
  });

  it.each([
    [1, 'ru', '1 слот'],
    [4, 'ru', '4 слота'],
    [5, 'ru', '5 слотов'],
    [1, 'en', '1 cell'],
    [6, 'zh', '6 格'],
  ] as const)('%i cells in %s read %s', (count, locale, text) => {
    expect(cellsText(count, locale)).toBe(text);
  });
});

describe('pinning', () => {
  const boxAt = (p: { x: number }) => (p.x < 100 ? 'box' : null);
  const tooltip = { x: 200, y: 0, width: 100, height: 100 };
  const step = (state: HoverState, x: number, now: number, withTooltip = true) => followPointer(state, { point: { x, y: 50 }, now, boxAt, tooltip: withTooltip ? tooltip : null });

  it('pins after a 400 ms rest on a box, takes input over the pinned tooltip, gives it back on leaving both', () => {
    let state = step(initialHover, 50, 0);
    state = step(state, 51, PIN_AFTER_MS - 1);
    expect(state).toMatchObject({ hovered: 'box', pinned: false });
    state = step(state, 51, PIN_AFTER_MS);
    expect(state).toMatchObject({ hovered: 'box', pinned: true, interactive: false });
    // Open ground, neither the box nor the tooltip, unpins.
    state = step(state, 150, PIN_AFTER_MS + 10);
    expect(state).toMatchObject({ hovered: null, pinned: false, interactive: false });
  });

  it('over the pinned tooltip the overlay takes input; back on the box it still is pinned; away from both it unpins', () => {
    let state = step(step(initialHover, 50, 0), 50, PIN_AFTER_MS);
    state = step(state, 250, PIN_AFTER_MS + 50);
    expect(state).toMatchObject({ hovered: 'box', pinned: true, interactive: true });
    state = step(state, 60, PIN_AFTER_MS + 100);
    expect(state).toMatchObject({ pinned: true, interactive: false });
    state = step(state, 400, PIN_AFTER_MS + 150);
    expect(state).toMatchObject({ hovered: null, pinned: false, interactive: false });
  });

  it('a moving pointer never pins', () => {
    let state = initialHover;
    for (let t = 0; t <= 2000; t += 33) state = step(state, (t / 33) % 2 ? 20 : 60, t);
    expect(state.pinned).toBe(false);
  });
});

describe('item context', () => {
  let service: NoxService;
  beforeAll(async () => {
    service = await startNoxService([]);
  }, 60_000);
  afterAll(() => service?.close());

  it('reads quests and barters from the service, asks once per language and item, and a failure counts as no use', async () => {
    const client = createApiClient(service.url, () => {});
    const asked: string[] = [];
    const counting = { request: <T,>(path: string, init?: object) => (asked.push(path), client.request<T>(path, init)) };
    const catalog = (await (await fetch(`${service.url}/v1/knowledge/items/catalog?lang=en&mode=regular&limit=400`)).json()) as { items: { id: string }[] };
    const loader = createItemContextLoader(counting);
    const usages = await Promise.all(catalog.items.map((item) => loader.load(item.id, 'en')));
    const used = usages.find((usage) => usage.quests.length > 0 || usage.barters.length > 0);
    if (!used) throw new Error('no item of the sample world has a use');
    expect(usageLines(used, 'en').heading).toMatch(/^USED IN · \d+$/);
    const first = catalog.items[0]?.id ?? '';
    await loader.load(first, 'en');
    await loader.load(first, 'ru');
    expect(asked).toHaveLength(catalog.items.length + 1);
    expect(await loader.load('no-such-item', 'en')).toEqual({ quests: [], barters: [] });
    expect(usageLines(parseItemUsage(null), 'ru')).toEqual({ heading: null, lines: ['Не нужен для известных квестов и обменов'] });
  }, 60_000);

  it('writes a barter with its rewards, count, trader and level', () => {
    const usage = parseItemUsage({ quests: [{ name: 'Gunsmith' }], barters: [{ rewards: [{ name: 'Salewa', count: 2 }], required_count: 3, trader: 'Therapist', level: 2 }] });
    expect(usageLines(usage, 'ru').lines).toEqual(['КВЕСТ Gunsmith', 'ОБМЕН Salewa ×2 — 3 шт. · Therapist LL2']);
  });
});
