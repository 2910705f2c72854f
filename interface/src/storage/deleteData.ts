// "Delete my data": the exported stores and the recognition traces the player left. The
// operations, accounting and preparation stores, the sync records and the account stay.

import { LEARNING_KEY } from '../accounting/learnedMatches';
import { FINGERPRINT_CACHE_PREFIX } from '../accounting/fingerprintCache';
import { OCR_DIAGNOSTICS_KEY } from '../recognition/diagnostics';
import { nox } from '../shell/bridge';
import { LOCALES } from '../preferences/preferences';
import { EXPORTED_STORES } from './importValidation';

export const LOCAL_KEYS_DELETED: readonly string[] = [
  ...EXPORTED_STORES,
  LEARNING_KEY,
  OCR_DIAGNOSTICS_KEY,
  ...LOCALES.map((locale) => `${FINGERPRINT_CACHE_PREFIX}${locale}`),
];

export async function deleteLocalData(): Promise<void> {
  const bridge = nox();
  if (bridge?.storage?.remove) {
    await Promise.all(EXPORTED_STORES.map((key) => bridge.storage.remove(key)));
    await bridge.ocr?.clearCorrections?.();
  }
  for (const key of LOCAL_KEYS_DELETED) localStorage.removeItem(key);
}
