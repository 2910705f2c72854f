// Texts of stash synchronisation and recognition diagnostics in the three interface languages.

import { dictionary } from '../shell/i18n/dictionary';

const en = {
  stashSyncTitle: 'Stash synchronization',
  stashSyncStarted: 'Move the cursor over items and scroll through every page. Press the hotkey again to save.',
  stashSynced: 'Stash synchronized',
  itemsCounted: 'Items counted',
  couldNotStart: 'Could not start',
};

type RecognitionMessage = keyof typeof en;

const ru: Record<RecognitionMessage, string> = {
  stashSyncTitle: 'Синхронизация схрона',
  stashSyncStarted: 'Проведите курсором по предметам и пролистайте все страницы. Нажмите горячую клавишу ещё раз, чтобы сохранить.',
  stashSynced: 'Схрон синхронизирован',
  itemsCounted: 'Учтено предметов',
  couldNotStart: 'Не удалось начать',
};

const zh: Record<RecognitionMessage, string> = {
  stashSyncTitle: '仓库同步',
  stashSyncStarted: '将光标移过各个物品并翻遍每一页。再次按下快捷键即可保存。',
  stashSynced: '仓库已同步',
  itemsCounted: '已统计物品',
  couldNotStart: '无法开始',
};

export const { text: recognitionText, textFor: recognitionTextFor } = dictionary<RecognitionMessage>({ en, ru, zh });
