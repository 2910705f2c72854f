// What the loot view's buttons do to the backpack, with the notices and undo offers they raise.

import { usePreferences } from '../preferences/preferencesStore';
import { localeTag } from '../shell/i18n/locale';
import { formatRoubles } from '../shell/i18n/numbers';
import { pushToast } from '../shell/toasts';
import { usableGrid, freeCells, topLevelItems } from './backpack';
import type { LootItem } from './lootItem';
import { lootCandidateStore } from './lootCandidate';
import { useLoot } from './lootStore';
import { accountingText as t, MOVE_REFUSAL_TEXT } from './messages';
import { recommendReplacement, type Recommendation } from './replacement';

const DEMO_ITEMS: readonly Omit<LootItem, 'id'>[] = [
  { itemId: '57347c5b245977448d35f6e1', name: 'Bolts', width: 1, height: 1, value: 39_246, source: 'manual' },
  { itemId: '590c661e86f7741e566b646a', name: 'Car first aid kit', width: 1, height: 2, value: 14_500, source: 'manual' },
  { itemId: '573477e124597737dd42e191', name: 'Condensed milk', width: 1, height: 1, value: 18_700, source: 'manual' },
];

/** Only an empty backpack takes the demo items. */
export function addDemoItems(): boolean {
  const store = useLoot.getState();
  if (store.items.length > 0) return false;
  for (const item of DEMO_ITEMS) store.addItem({ ...item, id: crypto.randomUUID() });
  return true;
}

export function deleteItem(id: string): void {
  const removal = useLoot.getState().removeItem(id);
  if (!removal) return;
  pushToast(t('itemRemoved'), removal.item.name, 'success', {
    label: t('undoReturn'),
    run: () => useLoot.getState().restoreItem(removal),
  });
}

export function clearBackpack(): void {
  const cleared = useLoot.getState().clear();
  if (cleared.length === 0) return;
  pushToast(t('backpackCleared'), `${cleared.length}`, 'success', {
    label: t('undoReturn'),
    run: () => useLoot.getState().restoreItems(cleared),
  });
}

export function moveItem(itemId: string, targetId: string | null): void {
  const result = useLoot.getState().moveItem(itemId, targetId);
  if (!result.moved) {
    pushToast(t('moveRefused'), `${t('moveRefusedHint')} ${t(MOVE_REFUSAL_TEXT[result.reason])}`, 'warning');
    return;
  }
  pushToast(t('moveDone'), targetId === null ? t('movedOut') : t('movedInside'), 'success');
}

export function currentRecommendation(candidate: LootItem, state: { capacity: number; gridWidth: number; items: readonly LootItem[] }): Recommendation {
  const grid = usableGrid(state.capacity, state.gridWidth);
  return recommendReplacement(candidate, topLevelItems(state.items), freeCells(state.items, grid), grid, state.items, usePreferences.getState().locale);
}

/** Removes the recommended items and adds the found one; the undo takes it out and brings them back. */
export function applyRecommendation(candidate: LootItem): boolean {
  const recommendation = currentRecommendation(candidate, useLoot.getState());
  if (recommendation.kind === 'none') return false;
  const store = useLoot.getState();
  const removals = recommendation.remove.flatMap((item) => store.removeItem(item.id) ?? []);
  if (!store.addItem(candidate)) {
    for (const removal of removals.reverse()) store.restoreItem(removal);
    pushToast(t('moveRefused'), t('backpackFull'), 'warning');
    return false;
  }
  lootCandidateStore.getState().clear();
  const formatted = formatRoubles(recommendation.gain, localeTag(usePreferences.getState().locale));
  pushToast(t('recommendationApplied'), `${t('netBenefit')}${formatted}`, 'success', {
    label: t('cancel'),
    run: () => {
      const current = useLoot.getState();
      current.removeItem(candidate.id);
      for (const removal of [...removals].reverse()) current.restoreItem(removal);
    },
  });
  return true;
}
