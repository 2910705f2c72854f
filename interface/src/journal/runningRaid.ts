// The raid the game's log says is running, for the dashboard's live figures.

import { create } from 'zustand';

export interface RunningRaid {
  /** The log's map identifier, when the log named one before the raid started. */
  mapId: string | undefined;
  /** Milliseconds since the epoch. */
  startedAt: number;
}

export const useRunningRaid = create<{ raid: RunningRaid | null }>()(() => ({ raid: null }));

export function raidStarted(raid: RunningRaid): void {
  useRunningRaid.setState({ raid });
}

export function raidStopped(): void {
  useRunningRaid.setState({ raid: null });
}

/** Whole seconds the running raid has lasted at `now`. */
export function runningRaidSec(raid: RunningRaid | null, now: number): number {
  return raid ? Math.max(0, Math.floor((now - raid.startedAt) / 1000)) : 0;
}
