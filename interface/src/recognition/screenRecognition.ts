// The recognition window's attempts: one at a time, from the newest screenshot or a picked file,
// into a draft the player reviews; and what its buttons save.

import { create } from 'zustand';
import { fingerprintPicture } from '../accounting/fingerprint';
import { accountingHydrated, useInventoryAccounting, type AccountingState } from '../accounting/accountingStore';
import type { StashObservation } from '../accounting/inventoryAccounting';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import type { LootItem } from '../accounting/lootItem';
import { useLoot } from '../accounting/lootStore';
import { useJournal } from '../journal/journalStore';
import { modeProfile, type ModeProfile } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { nox } from '../shell/bridge';
import { errorText, logEvent } from '../shell/diagnostics';
import { backpackAddition, regionsToRead, startReview, type BackpackReview, type ReviewContainer } from './backpackReview';
import { parseCaption } from './captionParser';
import { recordInventoryCorrection, type InventoryCorrection } from './corrections';
import { recordScan, scanRecord, type ScanRecord } from './diagnostics';
import { manualEncounter, parseDeathScreen, parseDogtag, type EncounterDraft, type EncounterSource } from './encounterParsers';
import { isOcrAbort, recognizeText, releaseEngine, type OcrInput, type RecognizeOptions } from './ocr';
import { loadPicture, type PictureRegionOf } from './picture';
import {
  preprocess,
  preprocessRegion,
  profileFor,
  profileRegion,
  type OcrScenario,
  type PictureRegion,
  type PixelPicture,
} from './preprocess';
import { parseRaidSummary, type RaidDraft } from './raidSummaryParser';
import { recognitionClient } from './recognitionClient';
import type { RecognitionResult } from './recognizer';
import type { Candidate } from './scoring';
import { cropRegion } from './segmentation';
import { saveEncounterDraft, saveRaidDraft, type SavingEnvironment } from './screenSaving';
import type { ScreenMessage } from './screenText';
import type { ScreenTab } from './screenWindow';

export type PictureSource = { kind: 'capture' } | { kind: 'file'; file: Blob };

/** A failure whose text the window has in every language. */
export class ScreenError extends Error {
  constructor(readonly key: ScreenMessage) {
    super(key);
    this.name = 'ScreenError';
  }
}

export interface ScreenEnvironment {
  /** The newest game screenshot as a URL the page can load; absent without the core. */
  captureLatest: (() => Promise<string>) | undefined;
  /** The whole picture, or the region `regionOf` chooses for it. */
  loadPicture(source: string | Blob, regionOf?: PictureRegionOf): Promise<PixelPicture>;
  recognizeText(input: OcrInput, options: RecognizeOptions): Promise<string>;
  releaseEngine(): Promise<void>;
  mode(): Readonly<ModeProfile>;
  loadCatalog(limit: number, onProgress: (done: number, total: number) => void): Promise<readonly ItemFingerprint[]>;
  recognizePicture(picture: PixelPicture, catalog: readonly ItemFingerprint[], threshold: number): Promise<RecognitionResult | null>;
  recordScan(record: ScanRecord): void;
  recordInventoryCorrection(correction: InventoryCorrection): void;
  log(event: string, detail: string): void;
  saving: SavingEnvironment;
  backpack: {
    setGridWidth(width: number): void;
    setCapacity(capacity: number): void;
    addItem(item: LootItem): boolean;
    replaceContainer(container: string, observations: readonly StashObservation[], source: string): void;
  };
}

const SCENARIOS: Record<Exclude<ScreenTab, 'inventory'>, OcrScenario> = { raid: 'raid-summary', dogtag: 'dogtag', death: 'death-screen' };
const PARSERS = { raid: parseRaidSummary, dogtag: parseDogtag, death: parseDeathScreen } as const;
const ENCOUNTER_SOURCES: Record<'dogtag' | 'death', EncounterSource> = { dogtag: 'dogtag', death: 'death-screen' };
const MATCH_THRESHOLD = 72;

function defaultEnvironment(): ScreenEnvironment {
  const bridge = nox();
  const capture = bridge?.ocr?.captureLatest;
  // The accounting store takes writes only once its stored state has loaded.
  const accounting = (change: (state: AccountingState) => void) =>
    void accountingHydrated().then(() => change(useInventoryAccounting.getState()));
  return {
    captureLatest: capture && (() => capture()),
    loadPicture,
    recognizeText,
    releaseEngine,
    mode: () => modeProfile(usePreferences.getState().resourceMode),
    loadCatalog: async (limit, onProgress) =>
      (await (await import('../accounting/catalog')).loadFingerprintCatalog(onProgress, limit)).fingerprints,
    recognizePicture: (picture, catalog, threshold) => recognitionClient().recognize(picture, catalog, threshold),
    recordScan: (record) => recordScan(record),
    recordInventoryCorrection: (correction) => recordInventoryCorrection(correction, false),
    log: logEvent,
    saving: {
      now: () => Date.now(),
      uuid: () => crypto.randomUUID(),
      addRaid: (raid) => {
        useJournal.getState().startSession();
        return useJournal.getState().addRaid(raid);
      },
      addEncounter: (encounter) => useJournal.getState().addEncounter(encounter),
      applyRaidResult: (result) => accounting((state) => state.applyRaidResult(result)),
      recordCorrection: (record) => nox()?.ocr?.recordCorrection?.(record),
    },
    backpack: {
      setGridWidth: (width) => useLoot.getState().setGridWidth(width),
      setCapacity: (capacity) => useLoot.getState().setCapacity(capacity),
      addItem: (item) => useLoot.getState().addItem(item),
      replaceContainer: (container, observations, source) =>
        accounting((state) => state.replaceContainer(container, observations, source)),
    },
  };
}

let environment: ScreenEnvironment | null = null;
const env = () => (environment ??= defaultEnvironment());

/** What the window uses now: tests replace parts of it. */
export const screenEnvironment = (): ScreenEnvironment => env();

export function setScreenEnvironment(overrides: Partial<ScreenEnvironment>): void {
  environment = { ...env(), ...overrides };
}

export interface Reviewed<Draft> {
  draft: Draft;
  /** What recognition read: corrections compare the saved draft with it. */
  original: Draft;
}

export interface BackpackState {
  review: BackpackReview;
  /** The picture the regions were found in. */
  picture: PixelPicture;
}

export interface ScreenRecognitionState {
  tab: ScreenTab;
  busy: boolean;
  /** 0 when idle. */
  progress: number;
  error: { message: string; key?: ScreenMessage } | null;
  raid: Reviewed<RaidDraft> | null;
  encounter: Reviewed<EncounterDraft> | null;
  backpack: BackpackState | null;
  setTab(tab: ScreenTab): void;
  recognize(source: PictureSource): Promise<void>;
  abort(): void;
  /** Drops the draft and the error ("Another shot", "Repeat"). */
  clear(): void;
  editRaid(patch: Partial<RaidDraft>): void;
  editEncounter(patch: Partial<EncounterDraft>): void;
  enterManually(): void;
  choose(region: number, candidate: Candidate | null): void;
  confirmSignals(region: number, confirmed: boolean): void;
  setContainer(container: ReviewContainer): void;
  readSignatures(): Promise<void>;
  /** Each returns whether it saved; the window closes after a save. */
  saveRaid(): boolean;
  saveEncounter(): boolean;
  addBackpack(): boolean;
  /** Aborts a running attempt and, outside the full mode, releases the engine. */
  close(): void;
}

const EMPTY = { busy: false, progress: 0, error: null, raid: null, encounter: null, backpack: null };

export const useScreenRecognition = create<ScreenRecognitionState>()((set, get) => {
  let controller: AbortController | null = null;
  const begin = () => {
    controller?.abort();
    controller = new AbortController();
    return controller;
  };
  const isCurrent = (attempt: AbortController) => controller === attempt && !attempt.signal.aborted;

  /** Shows a failure; an abort is silent. `fixed` replaces the error's own text. */
  const fail = (error: unknown, fixed?: ScreenMessage) => {
    if (isOcrAbort(error) || (error instanceof DOMException && error.name === 'AbortError')) return;
    const message = errorText(error);
    env().log('ocr_failure', `${message}${error instanceof Error && error.stack ? `\n${error.stack}` : ''}`);
    if (error instanceof ScreenError || fixed) {
      const key = fixed ?? (error as ScreenError).key;
      set({ error: { message: key, key } });
    } else {
      set({ error: message ? { message } : { message: 'failed', key: 'failed' } });
    }
  };

  const loadSource = async (source: PictureSource, regionOf?: PictureRegionOf): Promise<PixelPicture> => {
    if (source.kind === 'file') return env().loadPicture(source.file, regionOf);
    const capture = env().captureLatest;
    if (!capture) throw new ScreenError('captureFailed');
    let url: string;
    try {
      url = await capture();
    } catch (error) {
      const message = errorText(error);
      throw message ? new Error(message) : new ScreenError('captureFailed');
    }
    return env().loadPicture(url, regionOf);
  };

  const recognizeScreen = async (tab: Exclude<ScreenTab, 'inventory'>, source: PictureSource, attempt: AbortController) => {
    const profile = profileFor(SCENARIOS[tab]);
    let region: PictureRegion | undefined;
    const picture = await loadSource(source, (width, height) => (region = profileRegion(width, height, profile)));
    // A loader that does not honour the region hands over the whole picture.
    const processed = region ? preprocessRegion(picture, region, profile).picture : preprocess(picture, profile).picture;
    const text = await env().recognizeText(processed, {
      signal: attempt.signal,
      onProgress: (percent) => isCurrent(attempt) && set({ progress: percent }),
    });
    if (!isCurrent(attempt)) return;
    const draft = PARSERS[tab](text);
    if (tab === 'raid') set({ raid: { draft: draft as RaidDraft, original: draft as RaidDraft } });
    else set({ encounter: { draft: draft as EncounterDraft, original: draft as EncounterDraft } });
  };

  const recognizeBackpack = async (source: PictureSource, attempt: AbortController) => {
    const mode = env().mode();
    if (!mode.inventoryCv) throw new ScreenError('inventoryDisabled');
    const catalog = await env().loadCatalog(mode.fingerprintLimit, (done, total) => {
      if (isCurrent(attempt)) set({ progress: Math.max(2, Math.round((done / Math.max(1, total)) * 70)) });
    });
    if (!isCurrent(attempt)) return;
    set({ progress: 78 });
    const picture = preprocess(await loadSource(source), profileFor('inventory')).picture;
    const result = await env().recognizePicture(picture, catalog, MATCH_THRESHOLD);
    if (!isCurrent(attempt)) return;
    if (!result) throw new ScreenError('noBackpackGrid');
    env().recordScan(scanRecord('panel', result, catalog.length, new Date(env().saving.now())));
    set({ backpack: { review: startReview(result), picture } });
  };

  const updateReview = (change: (review: BackpackReview) => BackpackReview) => {
    const backpack = get().backpack;
    if (backpack) set({ backpack: { ...backpack, review: change(backpack.review) } });
  };

  return {
    tab: 'raid',
    ...EMPTY,
    setTab: (tab) => {
      if (tab === get().tab) return;
      controller?.abort();
      controller = null;
      set({ tab, ...EMPTY });
    },
    recognize: async (source) => {
      const attempt = begin();
      const { tab } = get();
      set({ ...EMPTY, busy: true, progress: 1 });
      try {
        if (tab === 'inventory') await recognizeBackpack(source, attempt);
        else await recognizeScreen(tab, source, attempt);
      } catch (error) {
        if (isCurrent(attempt)) fail(error);
      } finally {
        if (controller === attempt) {
          controller = null;
          set({ busy: false, progress: 0 });
        }
      }
    },
    abort: () => {
      controller?.abort();
      controller = null;
      set({ busy: false, progress: 0 });
    },
    clear: () => set({ error: null, raid: null, encounter: null, backpack: null }),
    editRaid: (patch) => {
      const raid = get().raid;
      if (raid) set({ raid: { ...raid, draft: { ...raid.draft, ...patch } } });
    },
    editEncounter: (patch) => {
      const encounter = get().encounter;
      if (encounter) set({ encounter: { ...encounter, draft: { ...encounter.draft, ...patch } } });
    },
    enterManually: () => {
      const { tab } = get();
      if (tab !== 'dogtag' && tab !== 'death') return;
      const draft = manualEncounter(ENCOUNTER_SOURCES[tab]);
      set({ error: null, encounter: { draft, original: draft } });
    },
    choose: (index, candidate) => {
      const backpack = get().backpack;
      const region = backpack?.review.result.regions[index];
      if (!backpack || !region) return;
      if (candidate) {
        const best = region.candidates[0];
        const crop = cropRegion(backpack.picture, region, backpack.review.result.grid);
        env().recordInventoryCorrection({
          print: fingerprintPicture(crop),
          best: best ? { itemId: best.itemId, confidence: best.confidence } : null,
          chosenItemId: candidate.itemId,
        });
      }
      updateReview((review) => {
        const others = Object.entries(review.choices).filter(([key]) => Number(key) !== index);
        const choices: Record<number, Candidate> = Object.fromEntries(candidate ? [...others, [index, candidate]] : others);
        return { ...review, choices };
      });
    },
    confirmSignals: (index, confirmed) => updateReview((review) => ({ ...review, confirmed: { ...review.confirmed, [index]: confirmed } })),
    setContainer: (container) => updateReview((review) => ({ ...review, container })),
    readSignatures: async () => {
      const backpack = get().backpack;
      if (!backpack || get().busy) return;
      const attempt = begin();
      const { review, picture } = backpack;
      const indexes = regionsToRead(review, env().mode().metadataOcrLimit);
      const signals = { ...review.signals };
      set({ busy: true, progress: 1, error: null });
      try {
        for (const [done, index] of indexes.entries()) {
          const region = review.result.regions[index];
          if (!region) continue;
          const crop = cropRegion(picture, region, review.result.grid);
          signals[index] = parseCaption(await env().recognizeText(crop, { signal: attempt.signal }));
          if (!isCurrent(attempt)) return;
          set({ progress: Math.max(1, Math.round(((done + 1) / indexes.length) * 100)) });
        }
        updateReview((current) => ({ ...current, signals, confirmed: {} }));
      } catch (error) {
        if (isCurrent(attempt)) fail(error, 'signaturesFailed');
      } finally {
        if (controller === attempt) {
          controller = null;
          set({ busy: false, progress: 0 });
        }
      }
    },
    saveRaid: () => {
      const raid = get().raid;
      if (!raid) return false;
      // Taken first: a second press before the window closes finds nothing to save twice.
      set({ raid: null });
      const saved = saveRaidDraft(raid.draft, raid.original, env().saving);
      if (!saved) set({ raid });
      return saved;
    },
    saveEncounter: () => {
      const encounter = get().encounter;
      if (!encounter || !encounter.draft.nickname.trim()) return false;
      set({ encounter: null });
      saveEncounterDraft({ ...encounter.draft, nickname: encounter.draft.nickname.trim() }, encounter.original, env().saving);
      return true;
    },
    addBackpack: () => {
      const backpack = get().backpack;
      if (!backpack || Object.keys(backpack.review.choices).length === 0) return false;
      set({ backpack: null });
      const addition = backpackAddition(backpack.review, env().saving.uuid, env().saving.now());
      const target = env().backpack;
      target.setGridWidth(addition.gridWidth);
      target.setCapacity(addition.capacity);
      for (const item of addition.items) target.addItem(item);
      target.replaceContainer(backpack.review.container, addition.observations, 'manual-ocr');
      return true;
    },
    close: () => {
      controller?.abort();
      controller = null;
      set({ tab: 'raid', ...EMPTY });
      if (env().mode().ocrIdleReleaseMs !== null) void env().releaseEngine();
    },
  };
});

