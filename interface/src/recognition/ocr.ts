// The shared text-recognition service of the page. The engine itself runs in the core, one
// recognition at a time; this side keeps callers in request order, reports progress, turns an
// abort into a cancellation of the core's job, and chooses the idle release.

import { nox } from '../shell/bridge';
import { modeProfile } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { encodePicture, isPixelPicture, rawPixels, type PictureSource } from './picture';

export const OCR_ABORTED = 'OCR отменён';
export const OCR_UNAVAILABLE = 'Распознавание текста доступно только в настольном приложении';

/** What the core's engine is: fixed, shown for diagnostics and support. */
export const OCR_CONFIGURATION = Object.freeze({
  languages: Object.freeze(['rus', 'eng', 'chi_sim'] as const),
  engineMode: 1,
  engine: 'tesseract-native',
  /** Beside the installed program, shipped with it. */
  modelPath: 'data/ocr/lang',
  manifestPath: 'data/ocr/manifest.json',
  offlineStartup: true,
  compressedModels: false,
  logging: false,
});

export function ocrConfiguration(): typeof OCR_CONFIGURATION {
  return OCR_CONFIGURATION;
}

/** A picture as a data URL, an image or canvas element, or a frame the core captured. */
export type OcrInput = string | PictureSource | { framePath: string };

export interface RecognizeOptions {
  onProgress?: (percent: 5 | 35 | 100) => void;
  /** Release the engine this long after the recognition; null keeps it; default: the performance mode's. */
  idleReleaseMs?: number | null;
  signal?: AbortSignal;
}

/** The core commands behind the service (the bridge's `ocr` members). */
export interface OcrBackend {
  recognize(request: OcrPictureArgs & { idleReleaseMs?: number; jobId: string }): Promise<string>;
  cancel(jobId: string): Promise<boolean>;
  release(): Promise<null>;
}

export interface OcrService {
  recognizeText(input: OcrInput, options?: RecognizeOptions): Promise<string>;
  releaseEngine(): Promise<void>;
}

export class OcrUnavailableError extends Error {
  readonly code = 'ocr_unavailable';
  constructor() {
    super(OCR_UNAVAILABLE);
    this.name = 'OcrUnavailableError';
  }
}

export const abortError = () => new DOMException(OCR_ABORTED, 'AbortError');

export function isOcrAbort(error: unknown): boolean {
  return error instanceof DOMException && error.name === 'AbortError' && error.message === OCR_ABORTED;
}

const CORE_CANCELLED = 'recognition cancelled';

/** One of the picture forms the core takes: a data URL, a captured frame, or raw pixels. */
export type OcrPictureArgs = { image?: string; path?: string; pixels?: string; width?: number; height?: number; depth?: 1 | 8 };

function pictureArgs(input: OcrInput): OcrPictureArgs {
  if (typeof input === 'string') return { image: input };
  if ('framePath' in input) return { path: input.framePath };
  // Pixels go over raw: encoding a PNG here and decoding it there costs more.
  if (isPixelPicture(input)) return rawPixels(input);
  return { image: encodePicture(input) };
}

export function createOcrService(
  backend: OcrBackend | undefined,
  defaultIdleReleaseMs: () => number | null = () => null,
  newJobId: () => string = () => crypto.randomUUID(),
): OcrService {
  // Each call starts when the one before has settled, successfully or not.
  let tail: Promise<unknown> = Promise.resolve();
  const serialise = <T>(task: () => Promise<T>): Promise<T> => {
    const run = tail.then(task, task);
    tail = run.catch(() => undefined);
    return run;
  };

  async function recognizeOnce(input: OcrInput, options: RecognizeOptions): Promise<string> {
    const { onProgress, signal } = options;
    if (signal?.aborted) throw abortError();
    if (!backend) throw new OcrUnavailableError();
    onProgress?.(5);
    const idle = options.idleReleaseMs === undefined ? defaultIdleReleaseMs() : options.idleReleaseMs;
    const jobId = newJobId();
    const request = { ...pictureArgs(input), jobId, ...(idle === null ? {} : { idleReleaseMs: Math.max(0, idle) }) };
    // The core takes (or loads) its engine as the first step of the job.
    const pending = backend.recognize(request);
    onProgress?.(35);
    const cancel = () => void backend.cancel(jobId).catch(() => undefined);
    signal?.addEventListener('abort', cancel, { once: true });
    try {
      const text = await pending;
      if (signal?.aborted) throw abortError();
      onProgress?.(100);
      return text;
    } catch (error) {
      if (signal?.aborted || error === CORE_CANCELLED) throw abortError();
      throw error;
    } finally {
      signal?.removeEventListener('abort', cancel);
    }
  }

  return {
    recognizeText: (input, options = {}) => serialise(() => recognizeOnce(input, options)),
    // The core waits for the running recognition, then drops its engine; errors are of no use here.
    releaseEngine: async () => {
      await backend?.release().catch(() => null);
    },
  };
}

let shared: OcrService | undefined;

/** The page's one OCR service, on the core bridge when there is one. */
export function ocrService(): OcrService {
  if (!shared) {
    // Every bridge member is tested: an older core may lack native recognition.
    const ocr = nox()?.ocr as Partial<NonNullable<ReturnType<typeof nox>>['ocr']> | undefined;
    const backend: OcrBackend | undefined =
      ocr?.recognize && ocr.cancel && ocr.release
        ? { recognize: ocr.recognize, cancel: ocr.cancel, release: ocr.release }
        : undefined;
    shared = createOcrService(backend, () => modeProfile(usePreferences.getState().resourceMode).ocrIdleReleaseMs);
  }
  return shared;
}

export const recognizeText = (input: OcrInput, options?: RecognizeOptions) => ocrService().recognizeText(input, options);
export const releaseEngine = () => ocrService().releaseEngine();

export interface PublishedOcrService extends OcrService {
  readonly configuration: typeof OCR_CONFIGURATION;
}

declare global {
  interface Window {
    /** The page's OCR service, for the recognition flows of other bundles and for scripted checks. */
    noxOcr?: PublishedOcrService;
  }
}

/** Publishes the page's OCR service once and releases the engine when the page goes away. */
export function publishOcrService(): void {
  if (typeof window === 'undefined' || window.noxOcr) return;
  const service = ocrService();
  const published: PublishedOcrService = Object.freeze({
    recognizeText: service.recognizeText,
    releaseEngine: service.releaseEngine,
    configuration: OCR_CONFIGURATION,
  });
  Object.defineProperty(window, 'noxOcr', { value: published, writable: false, configurable: false });
  window.addEventListener('pagehide', () => void service.releaseEngine());
}
