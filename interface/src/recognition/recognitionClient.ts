// The page's side of recognition: one worker for the page, started on first use, sent the
// catalogue only when it changes; the page's own thread computes the same when the worker is
// unavailable or a request fails.

import type { ItemFingerprint } from '../accounting/itemFingerprint';
import { readLearnedChoices, type LearnedChoices } from '../accounting/learnedMatches';
import type { PixelPicture } from './preprocess';
import { recognizePicture, type RecognitionResult } from './recognizer';
import type { RecognitionReply, RecognitionRequest } from './recognitionWorker';
import { DEFAULT_MATCH_THRESHOLD } from './scoring';

/** The members of a worker the client uses. */
export interface RecognitionWorker {
  postMessage(message: RecognitionRequest): void;
  terminate(): void;
  onmessage: ((event: MessageEvent<RecognitionReply>) => void) | null;
  onerror: ((event: Event) => void) | null;
}

export interface RecognitionClientOptions {
  /** A new worker, or null where the page offers none. */
  createWorker?: () => RecognitionWorker | null;
  learned?: () => LearnedChoices;
}

export interface RecognitionClient {
  recognize(picture: PixelPicture, catalog: readonly ItemFingerprint[], threshold?: number): Promise<RecognitionResult | null>;
}

/** Count, first and last item id: a catalogue with the same signature is not sent again. */
export function catalogSignature(catalog: readonly ItemFingerprint[]): string {
  return `${catalog.length}:${catalog[0]?.itemId ?? ''}:${catalog[catalog.length - 1]?.itemId ?? ''}`;
}

function pageWorker(): RecognitionWorker | null {
  if (typeof Worker === 'undefined') return null;
  try {
    return new Worker(new URL('./recognitionWorker.ts', import.meta.url), { type: 'module' }) as unknown as RecognitionWorker;
  } catch {
    return null;
  }
}

function safeLearnedChoices(): LearnedChoices {
  try {
    return readLearnedChoices();
  } catch {
    return {};
  }
}

export function createRecognitionClient(options: RecognitionClientOptions = {}): RecognitionClient {
  const createWorker = options.createWorker ?? pageWorker;
  const learned = options.learned ?? safeLearnedChoices;
  let worker: RecognitionWorker | null = null;
  let sentSignature: string | null = null;
  let nextId = 0;
  const pending = new Map<number, { resolve: (result: RecognitionResult | null) => void; reject: (error: Error) => void }>();

  const dropWorker = (reason: string) => {
    worker?.terminate();
    worker = null;
    sentSignature = null;
    const waiting = [...pending.values()];
    pending.clear();
    for (const request of waiting) request.reject(new Error(reason));
  };

  const startWorker = (): RecognitionWorker | null => {
    if (worker) return worker;
    const started = createWorker();
    if (!started) return null;
    started.onmessage = ({ data }) => {
      const request = pending.get(data.id);
      if (!request) return;
      pending.delete(data.id);
      if ('error' in data) request.reject(new Error(data.error));
      else request.resolve(data.result);
    };
    started.onerror = (event) => {
      event.preventDefault?.();
      dropWorker('recognition worker failed');
    };
    worker = started;
    return started;
  };

  const inWorker = (picture: PixelPicture, catalog: readonly ItemFingerprint[], threshold: number, choices: LearnedChoices) =>
    new Promise<RecognitionResult | null>((resolve, reject) => {
      const target = startWorker();
      if (!target) {
        reject(new Error('workers are unavailable'));
        return;
      }
      nextId += 1;
      const signature = catalogSignature(catalog);
      const request: RecognitionRequest = { id: nextId, image: picture, threshold, learned: choices };
      if (signature !== sentSignature) request.catalog = [...catalog];
      pending.set(request.id, { resolve, reject });
      try {
        target.postMessage(request);
        sentSignature = signature;
      } catch (error) {
        pending.delete(request.id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });

  return {
    async recognize(picture, catalog, threshold = DEFAULT_MATCH_THRESHOLD) {
      const choices = learned();
      try {
        return await inWorker(picture, catalog, threshold, choices);
      } catch {
        return recognizePicture(picture, catalog, { threshold, learned: choices });
      }
    },
  };
}

let shared: RecognitionClient | null = null;

/** The page's one recognition client. */
export function recognitionClient(): RecognitionClient {
  shared ??= createRecognitionClient();
  return shared;
}
