// Keeps the core's copy of the backpack current: a change is saved after a pause that depends on
// the performance mode, and a later change restarts the pause. A failed save is not retried; the
// next change saves again.

import type { ResourceMode } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { nox, type JsonRecord } from '../shell/bridge';
import { useLoot, type LootData } from './lootStore';

export const BACKPACK_SAVE_DELAY_MS: Readonly<Record<ResourceMode, number>> = { full: 350, optimized: 1000, lite: 2500 };

type SaveSnapshot = (record: JsonRecord) => Promise<unknown> | undefined;

const saveThroughCore: SaveSnapshot = (record) => nox()?.inventory?.saveSnapshot?.(record);

export function backpackRecord({ capacity, items }: Pick<LootData, 'capacity' | 'items'>, capturedAt: string): JsonRecord {
  return { id: 'current-backpack', capturedAt, containerType: 'backpack', capacity, items, source: 'confirmed-local' };
}

/** Starts following the backpack store; the returned function stops it. */
export function startBackpackSaving(save: SaveSnapshot = saveThroughCore): () => void {
  let lastSaved: string | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const stop = useLoot.subscribe((state) => {
    const text = JSON.stringify({ capacity: state.capacity, items: state.items });
    if (text === lastSaved) return;
    clearTimeout(timer);
    timer = setTimeout(() => {
      const { capacity, items } = useLoot.getState();
      lastSaved = JSON.stringify({ capacity, items });
      save(backpackRecord({ capacity, items }, new Date().toISOString()))?.catch(() => {
        lastSaved = null;
      });
    }, BACKPACK_SAVE_DELAY_MS[usePreferences.getState().resourceMode]);
  });
  return () => {
    clearTimeout(timer);
    stop();
  };
}
