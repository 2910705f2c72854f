// State of the game-log folder card, kept outside the component.

import { create } from 'zustand';
import { nox, type GameLogStatus } from '../shell/bridge';
import { errorText } from '../shell/diagnostics';
import { msg } from '../shell/i18n/locale';
import { pushToast } from '../shell/toasts';

/** The card's status line; null when no status could be loaded. */
export function gameLogStatusLine(status: GameLogStatus | null, labels: { files: string; unavailable: string }): string {
  if (!status) return labels.unavailable;
  const head = `${labels.files}: ${status.files}`;
  return status.directories.length ? [head, ...status.directories].join(' · ') : head;
}

interface GameLogCardState {
  field: string;
  status: GameLogStatus | null;
  busy: boolean;
  setField(field: string): void;
  check(): Promise<void>;
  save(directory: string | null): Promise<void>;
}

export const useGameLogCard = create<GameLogCardState>()((set) => {
  const load = async () => {
    const status = (await nox()?.runtime?.gameLogStatus?.().catch(() => null)) ?? null;
    set({ status, field: status?.configuredDirectory ?? '' });
  };
  const busyWhile = async (work: () => Promise<void>) => {
    set({ busy: true });
    try {
      await work();
    } finally {
      set({ busy: false });
    }
  };
  return {
    field: '',
    status: null,
    busy: false,
    setField: (field) => set({ field }),
    check: () => busyWhile(load),
    save: (directory) =>
      busyWhile(async () => {
        const title = msg('gameLog.title');
        try {
          await nox()?.runtime?.setGameLogDirectory?.(directory);
          await load();
          pushToast(title, msg('gameLog.saved'), 'success');
        } catch (error) {
          pushToast(title, errorText(error) || msg('gameLog.unavailable'), 'warning');
        }
      }),
  };
});
