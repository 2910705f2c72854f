// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { useInventoryAccounting } from '../accounting/accountingStore';
import { usePreferences } from '../preferences/preferencesStore';
import type { StashObservation } from '../accounting/inventoryAccounting';
import { StashStatus } from './StashStatus';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const observation = (key: string): StashObservation => ({ key, itemId: 'bolts', name: 'Bolts', count: 1, foundInRaid: null, container: 'stash', confidence: 90, observedAt: '' });

describe('stash status of the preparation plan', () => {
  const host = document.createElement('div');
  const root = createRoot(host);
  afterEach(() => act(() => useInventoryAccounting.getState().cancelStashSync()));

  it('counts unique cells, frames and duplicates while a scan runs, then shows the reconciliation it waits for', () => {
    act(() => root.render(<StashStatus />));
    expect(host.textContent).toBe('');

    act(() => useInventoryAccounting.getState().requireReconciliation('raid:killed'));
    act(() => {
      const accounting = useInventoryAccounting.getState();
      accounting.beginStashSync();
      accounting.observeStashItem(observation('a'));
      accounting.observeStashItem(observation('b'));
      accounting.observeStashItem(observation('a'));
      accounting.noteFrame(false);
      accounting.noteFrame(true);
      accounting.noteFrame(true);
    });
    expect(host.textContent).toBe('Stash scan active · Unique cells: 2 · 3 frames · 2 duplicates');

    act(() => useInventoryAccounting.getState().cancelStashSync());
    expect(host.textContent).toBe('Balance needs reconciliation · Reason: raid:killed. Run stash synchronization with Ctrl+Shift+S.');
  });

  it('agrees the frame and duplicate words with their counts in Russian', () => {
    const locale = usePreferences.getState().locale;
    act(() => usePreferences.getState().update({ locale: 'ru' }));
    try {
      act(() => root.render(<StashStatus />));
      for (const [frames, duplicates, text] of [
        [1, 1, '1 кадр · 1 повтор'],
        [3, 2, '3 кадра · 2 повтора'],
        [12, 11, '12 кадров · 11 повторов'],
      ] as const) {
        act(() => {
          const accounting = useInventoryAccounting.getState();
          accounting.cancelStashSync();
          accounting.beginStashSync();
          for (let frame = 0; frame < frames; frame += 1) accounting.noteFrame(frame < duplicates);
        });
        expect(host.textContent).toContain(text);
      }
    } finally {
      act(() => usePreferences.getState().update({ locale }));
    }
  });
});
