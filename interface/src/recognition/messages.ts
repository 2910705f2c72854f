// Texts of stash synchronisation and recognition diagnostics in the three interface languages.

import { dictionary } from '../shell/i18n/dictionary';
import { NOTHING_CONFIRMED, UNAVAILABLE_IN_LITE } from './stashSyncFailures';

const en = {
  stashSyncTitle: 'Stash synchronization',
  stashSyncStarted: 'Move the cursor over items and scroll through every page. Press the hotkey again to save.',
  stashSynced: 'Stash synchronized',
  itemsCounted: 'Items counted',
  couldNotStart: 'Could not start',
  nothingConfirmed: 'No item was confirmed — the previous snapshot is kept',
  unavailableInLite: 'Synchronization is not available in Lite mode',
};

type RecognitionMessage = keyof typeof en;

const ru: Record<RecognitionMessage, string> = {
  stashSyncTitle: 'Синхронизация схрона',
  stashSyncStarted: 'Проведите курсором по предметам и пролистайте все страницы. Нажмите горячую клавишу ещё раз, чтобы сохранить.',
  stashSynced: 'Схрон синхронизирован',
  itemsCounted: 'Учтено предметов',
  couldNotStart: 'Не удалось начать',
  nothingConfirmed: NOTHING_CONFIRMED,
  unavailableInLite: UNAVAILABLE_IN_LITE,
};

const zh: Record<RecognitionMessage, string> = {
  stashSyncTitle: '仓库同步',
  stashSyncStarted: '将光标移过各个物品并翻遍每一页。再次按下快捷键即可保存。',
  stashSynced: '仓库已同步',
  itemsCounted: '已统计物品',
  couldNotStart: '无法开始',
  nothingConfirmed: '没有确认任何物品——已保留之前的快照',
  unavailableInLite: 'Lite 模式下无法同步',
};

export const { text: recognitionText, textFor: recognitionTextFor } = dictionary<RecognitionMessage>({ en, ru, zh });

const FAILURE_KEYS: Readonly<Record<string, RecognitionMessage>> = {
  [NOTHING_CONFIRMED]: 'nothingConfirmed',
  [UNAVAILABLE_IN_LITE]: 'unavailableInLite',
};

/** A stash synchronisation's failure in the interface language; a failure it does not know stays as it came. */
export function stashSyncFailureText(message: string): string {
  const key = FAILURE_KEYS[message];
  return key ? recognitionText(key) : message;
}
