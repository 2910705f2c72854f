// The page's recognition worker: keeps the last catalogue it was sent and answers each request
// with the recognition result or an error message.

import type { ItemFingerprint } from '../accounting/itemFingerprint';
import type { LearnedChoices } from '../accounting/learnedMatches';
import type { PixelPicture } from './preprocess';
import { recognizePicture, type RecognitionResult } from './recognizer';

export interface RecognitionRequest {
  id: number;
  image: PixelPicture;
  threshold: number;
  /** Only when the catalogue changed since the last request. */
  catalog?: ItemFingerprint[];
  learned: LearnedChoices;
}

/** Every reply hands the request's pixels back, so a picture lent to the worker returns to its owner. */
export type RecognitionReply = ({ id: number; result: RecognitionResult | null } | { id: number; error: string }) & { pixels: Uint8ClampedArray };

export const CATALOG_MISSING = 'recognition catalogue was not sent';

/** Answers requests in order, remembering the catalogue between them. */
export function createRecognitionHandler(): (request: RecognitionRequest) => RecognitionReply {
  let catalog: ItemFingerprint[] | null = null;
  return (request) => {
    const { id, image } = request;
    if (request.catalog) catalog = request.catalog;
    if (!catalog) return { id, error: CATALOG_MISSING, pixels: image.data };
    try {
      return { id, result: recognizePicture(image, catalog, { threshold: request.threshold, learned: request.learned }), pixels: image.data };
    } catch (error) {
      return { id, error: error instanceof Error ? error.message : String(error), pixels: image.data };
    }
  };
}

interface WorkerScope {
  onmessage: ((event: MessageEvent<RecognitionRequest>) => void) | null;
  postMessage(message: RecognitionReply, transfer: Transferable[]): void;
}

declare const WorkerGlobalScope: (abstract new () => unknown) | undefined;

if (typeof WorkerGlobalScope !== 'undefined' && globalThis instanceof WorkerGlobalScope) {
  const scope = globalThis as unknown as WorkerScope;
  const handle = createRecognitionHandler();
  scope.onmessage = (event) => {
    const reply = handle(event.data);
    scope.postMessage(reply, [reply.pixels.buffer as ArrayBuffer]);
  };
}
