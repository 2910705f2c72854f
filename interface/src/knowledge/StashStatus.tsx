// The preparation panel's line about the owned counts: a stash synchronisation running, else a
// reconciliation the counts wait for.

import { useStore } from 'zustand';
import { useInventoryAccounting } from '../accounting/accountingStore';
import { planningCounts, planningText } from './planningText';

export function StashStatus() {
  const t = planningText.useText();
  const count = planningCounts.useText();
  const sync = useStore(useInventoryAccounting, (state) => state.sync);
  const reconciliation = useStore(useInventoryAccounting, (state) => state.reconciliation);
  if (sync)
    return (
      <p className="status-line busy" data-testid="stash-status">
        {t('scanActive')} · {t('uniqueCells')}: {Object.keys(sync.observations).length} · {count('frames', sync.frames)} · {count('duplicates', sync.duplicates)}
      </p>
    );
  if (!reconciliation.required) return null;
  return (
    <p className="status-line warning" data-testid="stash-status">
      {t('reconcile')} · {t('reason')}: {reconciliation.reasons.join(', ')}. {t('reconcileHint')}
    </p>
  );
}
