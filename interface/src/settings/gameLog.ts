// State of the game-log folder card, kept outside the component.

import { create } from 'zustand';
import { nox, type GameLogStatus } from '../shell/bridge';
import { errorText } from '../shell/diagnostics';
import { msg } from '../shell/i18n/locale';
import type { MessageKey } from '../shell/i18n/messages';
import { pushToast } from '../shell/toasts';

/** The card's status line; null when no status could be loaded. */
export function gameLogStatusLine(status: GameLogStatus | null, labels: { files: string; unavailable: string }): string {
  if (!status) return labels.unavailable;
  const head = `${labels.files}: ${status.files}`;
  return status.directories.length ? [head, ...status.directories].join(' · ') : head;
}

/** The folder the watcher follows: the one the player set, else the first one found. */
export function folderInUse(status: GameLogStatus | null): string {
  return status?.configuredDirectory ?? status?.directories[0] ?? '';
}

// The core answers its game-integration failures as codes.
const ERROR_CODES: Readonly<Record<string, MessageKey>> = { logs_directory_not_found: 'gameLog.notFound' };

/** What the player reads for a failed call: the text for a known code, else the error's own. */
export function gameLogErrorText(error: unknown): string {
  const text = error === undefined || error === null ? '' : errorText(error);
  const known = ERROR_CODES[text.trim()];
  return known ? msg(known) : text || msg('gameLog.unavailable');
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
    set({ status, field: folderInUse(status) });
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
          pushToast(title, gameLogErrorText(error), 'warning');
        }
      }),
  };
});
