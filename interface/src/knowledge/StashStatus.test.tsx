// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { useInventoryAccounting } from '../accounting/accountingStore';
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
});
