// Loads the fingerprint catalogue in the background shortly after start, so the first scan
// finds it ready: as many items as the performance mode recognises, again whenever the
// game-data language or the mode changes.

import { modeProfile, type Locale, type ResourceMode } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import type { FingerprintCatalog } from './itemFingerprint';

export const PRELOAD_DELAY_MS = 1200;
export const PRELOAD_RETRY_MS = 750;
export const PRELOAD_ATTEMPTS = 6;

type Load = (language: string, limit: number) => Promise<FingerprintCatalog>;

export interface CatalogPreload {
  /** Starts over for this language and mode; a mode without recognition loads nothing. */
  restart(language: Locale, mode: ResourceMode): void;
  stop(): void;
}

export function createCatalogPreload(load: Load): CatalogPreload {
  let generation = 0;
  let timer: ReturnType<typeof setTimeout> | undefined;

  const stop = () => {
    generation += 1;
    clearTimeout(timer);
    timer = undefined;
  };

  return {
    restart(language, mode) {
      stop();
      const { inventoryCv, fingerprintLimit: limit } = modeProfile(mode);
      if (!inventoryCv || limit <= 0) return;
      const mine = generation;
      const attempt = async (number: number) => {
        timer = undefined;
        let complete = false;
        try {
          const catalog = await load(language, limit);
          complete = catalog.fingerprints.length >= Math.min(limit, catalog.total);
        } catch {
          // Preloading is a head start only; the next attempt or the first scan tries again.
        }
        if (mine !== generation || complete || number >= PRELOAD_ATTEMPTS) return;
        timer = setTimeout(() => void attempt(number + 1), PRELOAD_RETRY_MS);
      };
      timer = setTimeout(() => void attempt(1), PRELOAD_DELAY_MS);
    },
    stop,
  };
}

// The loader's code joins the page only when the first attempt runs, not with the start-up bundle.
const loadCatalog: Load = async (language, limit) => (await import('./catalog')).fingerprintCatalog.load(language, limit);

/** Starts preloading for the current preferences; the returned function stops it. */
export function startCatalogPreload(load: Load = loadCatalog): () => void {
  const preload = createCatalogPreload(load);
  let { gameDataLocale, resourceMode } = usePreferences.getState();
  preload.restart(gameDataLocale, resourceMode);
  const unsubscribe = usePreferences.subscribe((state) => {
    if (state.gameDataLocale === gameDataLocale && state.resourceMode === resourceMode) return;
    ({ gameDataLocale, resourceMode } = state);
    preload.restart(gameDataLocale, resourceMode);
  });
  return () => {
    unsubscribe();
    preload.stop();
  };
}
