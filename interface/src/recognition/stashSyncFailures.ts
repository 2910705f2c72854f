// Why a stash synchronisation stopped or skipped a frame, as stash sync reports and logs it. The
// notices show these in the interface language (messages.ts).

export const NOTHING_CONFIRMED = 'Ни одного предмета не подтверждено — прежний снимок сохранён';
export const UNAVAILABLE_IN_LITE = 'Синхронизация недоступна в Lite-режиме';
export const CAPTURE_UNAVAILABLE = 'Захват экрана недоступен';
