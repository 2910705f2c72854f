// Lets game events reach the inventory accounting store, whose module is loaded on the first such
// event so that start-up stays small.

import { installGameEventHooks } from '../journal/gameEventHooks';

async function hydratedAccounting() {
  const { accountingHydrated, useInventoryAccounting } = await import('./accountingStore');
  // A change applied before the stored state arrives would be overwritten by it.
  await accountingHydrated();
  return useInventoryAccounting.getState();
}

export function installAccountingHooks(): void {
  installGameEventHooks({
    captureRaidLoadout: () => void hydratedAccounting().then((accounting) => accounting.captureRaidLoadout()),
    requireReconciliation: (reason) => void hydratedAccounting().then((accounting) => accounting.requireReconciliation(reason)),
  });
}
