// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { DEFAULT_PREFERENCES } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { useToasts } from '../shell/toasts';
import type { CatalogItem } from './catalogItem';
import { itemSearchStore } from './itemSearchStore';
import { useLoot } from './lootStore';
import LootView from './LootView';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const helmet: CatalogItem = {
  id: '5c0e874186f7745dc7616606',
  name: 'Maska-1SCh bulletproof helmet',
  icon_url: null,
  width: 2,
  height: 2,
  avg_24h_price: null,
  flea_price: 95_000,
  best_trader_price: 41_000,
  best_trader_name: 'Ragman',
};

describe('loot view', () => {
  const host = document.createElement('div');
  const root = createRoot(host);
  beforeAll(() => {
    usePreferences.setState({ ...DEFAULT_PREFERENCES, locale: 'en' });
    act(() => root.render(<LootView />));
  });
  afterAll(() => act(() => root.render(null)));

  const text = (selector: string) => host.querySelector(selector)?.textContent ?? '';
  const button = (name: string) => {
    const found = [...host.querySelectorAll('button')].find((entry) => entry.textContent === name || entry.getAttribute('aria-label') === name);
    if (!found) throw new Error(`no button ${name}`);
    return found;
  };
  const input = (label: string) => {
    const found = [...host.querySelectorAll('label')].find((entry) => entry.textContent?.startsWith(label))?.querySelector('input');
    if (!found) throw new Error(`no input ${label}`);
    return found;
  };
  const type = (field: HTMLInputElement, value: string) =>
    act(() => {
      Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')?.set?.call(field, value);
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
  const rowNames = () => [...host.querySelectorAll('.loot-row .item-name')].map((entry) => entry.textContent);

  it('fills an empty backpack with the demo items, best value per cell first', () => {
    expect(text('.loot-solution')).toContain('Select the item you found to compare it with the contents of your backpack.');
    act(() => button('Demo').click());
    expect(rowNames()).toEqual(['Bolts', 'Condensed milk', 'Car first aid kit']);
    expect(text('[data-figure="value"]')).toContain('₽ 72,446');
    expect(text('[data-figure="placement"]')).toBe('2D PLACEMENT4 / 3026 cells · form confirmed');
    expect(button('Demo').disabled).toBe(true);
  });

  it('shows the backpack net and a geometry that no longer fits', () => {
    type(input('Total capacity'), '32');
    expect(text('[data-figure="net"]')).toContain('5×6; incomplete row is not used');
    // Four cells of items in three usable cells.
    type(input('Grid width'), '3');
    type(input('Total capacity'), '3');
    expect(text('[data-figure="placement"]')).toBe('2D PLACEMENT4 / 3current geometry does not fit');
    type(input('Grid width'), '2');
    type(input('Total capacity'), '6');
  });

  it('checks a chosen search result against the backpack and applies the replacement', () => {
    act(() => itemSearchStore.setState({ status: 'done', results: [helmet] }));
    act(() => button(`Check as the found item: ${helmet.name}`).click());
    const solution = () => text('.loot-solution');
    // Not found in raid: worth the trader's 41 000; the 2 × 3 backpack holds 4 cells, so 2 must go.
    expect(solution()).toContain('₽ 41,000 · Ragman · 4 cells · 10,250/cell');
    expect(solution()).toContain('REPLACE');
    expect(solution()).toContain('Replace Car first aid kit (₽14,500): net gain ₽26,500');

    type(input('Inside cells'), '6');
    expect(solution()).toContain('Container: 4 external / 6 internal / potential +2. Attachment compatibility is not yet automatically assumed.');
    act(() => input('Needed for a task').click());
    expect(solution()).toContain('Once added, the item will be protected from automatic replacement.');
    expect(solution()).toContain('A quest needs this item: it will be protected once added.');

    act(() => button('Apply to backpack').click());
    expect(rowNames()).toEqual(['Bolts', 'Condensed milk', helmet.name]);
    expect(solution()).toContain('Select the item you found');
    expect(useToasts.getState().toasts.at(-1)).toMatchObject({ title: 'Recommendation applied', message: 'Net benefit +₽26,500' });
    expect(host.querySelector('.loot-row.protected .item-name')?.textContent).toBe(helmet.name);
  });

  it('moves an item into a container through its placement select, and clears with an undo', () => {
    const select = host.querySelector<HTMLSelectElement>('select[aria-label="Placement: Bolts"]');
    if (!select) throw new Error('no placement select');
    act(() => {
      select.value = useLoot.getState().items.find((item) => item.name === helmet.name)?.id ?? '';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(rowNames()).toEqual(['Condensed milk', helmet.name, '↳ Bolts']);
    act(() => button('Clear backpack').click());
    expect(rowNames()).toEqual([]);
    act(() => useToasts.getState().toasts.at(-1)?.action?.run());
    expect(rowNames()).toEqual(['Condensed milk', helmet.name, '↳ Bolts']);
  });
});
