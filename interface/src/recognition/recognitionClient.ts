// The page's side of recognition: one worker for the page, started on first use, sent the
// catalogue only when it changes; the page's own thread computes the same when the worker is
// unavailable or a request fails. A full screen is about 15 MB, so once the worker has answered
// a picture's pixels are lent to it (moved, not copied) and come back with the reply.

import type { ItemFingerprint } from '../accounting/itemFingerprint';
import { readLearnedChoices, type LearnedChoices } from '../accounting/learnedMatches';
import type { PixelPicture } from './preprocess';
import { recognizePicture, type RecognitionResult } from './recognizer';
import type { RecognitionReply, RecognitionRequest } from './recognitionWorker';
import { DEFAULT_MATCH_THRESHOLD } from './scoring';

/** The members of a worker the client uses. */
export interface RecognitionWorker {
  postMessage(message: RecognitionRequest, transfer?: Transferable[]): void;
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
  /** The picture's pixels are away while the worker has them: read them only once this settles. */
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

/** Thrown when a worker failed while it held a lent picture: its pixels are gone. */
export const PIXELS_LOST = 'recognition worker failed with the picture';

/** Whether the picture's pixels can move to the worker whole: a view over all of its own buffer. */
function lendable({ data }: PixelPicture): boolean {
  return data.buffer instanceof ArrayBuffer && data.byteOffset === 0 && data.byteLength === data.buffer.byteLength && data.byteLength > 0;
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
  // A worker that never answered may not have loaded: it is sent copies, never lent pixels.
  let answered = false;
  let sentSignature: string | null = null;
  let nextId = 0;
  const pending = new Map<
    number,
    { resolve: (result: RecognitionResult | null) => void; reject: (error: Error) => void; lent: PixelPicture | null }
  >();
  // Pictures with the worker, settled when their pixels are back (or lost).
  const away = new WeakMap<PixelPicture, Promise<unknown>>();

  const dropWorker = (reason: string) => {
    worker?.terminate();
    worker = null;
    answered = false;
    sentSignature = null;
    const waiting = [...pending.values()];
    pending.clear();
    for (const request of waiting) request.reject(new Error(request.lent ? PIXELS_LOST : reason));
  };

  const startWorker = (): RecognitionWorker | null => {
    if (worker) return worker;
    const started = createWorker();
    if (!started) return null;
    started.onmessage = ({ data }) => {
      answered = true;
      const request = pending.get(data.id);
      if (!request) return;
      pending.delete(data.id);
      if (request.lent) request.lent.data = data.pixels;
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
      const lend = answered && lendable(picture);
      pending.set(request.id, { resolve, reject, lent: lend ? picture : null });
      try {
        target.postMessage(request, lend ? [picture.data.buffer as ArrayBuffer] : []);
        sentSignature = signature;
      } catch (error) {
        pending.delete(request.id);
        reject(error instanceof Error ? error : new Error(String(error)));
      }
    });

  return {
    async recognize(picture, catalog, threshold = DEFAULT_MATCH_THRESHOLD) {
      const choices = learned();
      // The same picture asked for twice at once waits for its pixels to come back.
      const work = (away.get(picture) ?? Promise.resolve()).then(() => inWorker(picture, catalog, threshold, choices));
      away.set(picture, work.catch(() => undefined));
      try {
        return await work;
      } catch (error) {
        if (error instanceof Error && error.message === PIXELS_LOST) throw error;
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
