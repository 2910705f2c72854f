// The page's one fingerprint catalogue, loaded for the game-data language of the preferences.

import { usePreferences } from '../preferences/preferencesStore';
import { createFingerprintCatalogLoader, DEFAULT_FINGERPRINT_LIMIT, type CatalogProgress } from './fingerprintCatalog';
import type { FingerprintCatalog } from './itemFingerprint';

export const fingerprintCatalog = createFingerprintCatalogLoader();

/** The fingerprint catalogue of the current game-data language with at least `limit` items where the source has them. */
export function loadFingerprintCatalog(onProgress?: CatalogProgress, limit = DEFAULT_FINGERPRINT_LIMIT): Promise<FingerprintCatalog> {
  return fingerprintCatalog.load(usePreferences.getState().gameDataLocale, limit, onProgress);
}
