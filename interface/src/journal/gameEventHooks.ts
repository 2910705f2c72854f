// Hooks through which the game-event adapter reaches other parts of the interface (inventory
// accounting, quest progress, verified activity). Each part installs its own hooks when it loads;
// until then they do nothing. The journal never waits on a hook.

export interface GameEventHooks {
  /** Inventory accounting: records the loadout taken into a raid, on `match_start`. */
  captureRaidLoadout(): void;
  /** Inventory accounting: the stash must be reconciled, on `flea_sold`. */
  requireReconciliation(reason: string): void;
  /** Quest progress: the log saw the quest change its state. */
  confirmQuestFromLog(taskId: string, state: 'started' | 'completed' | 'failed'): void;
  /** Account service: a verified activity (a quest completed according to the log). */
  reportVerifiedActivity(kind: string, entityId: string, value: number, occurredAtUnixSec: number): Promise<void>;
}

const noHooks: GameEventHooks = {
  captureRaidLoadout() {},
  requireReconciliation() {},
  confirmQuestFromLog() {},
  reportVerifiedActivity: () => Promise.resolve(),
};

let current: GameEventHooks = { ...noHooks };

/** Replaces the given hooks; hooks not named keep what they were. */
export function installGameEventHooks(hooks: Partial<GameEventHooks>): void {
  current = { ...current, ...hooks };
}

export function gameEventHooks(): GameEventHooks {
  return current;
}
