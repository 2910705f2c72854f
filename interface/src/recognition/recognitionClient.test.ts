import { describe, expect, it } from 'vitest';
import { fingerprintKey, fingerprintPicture } from '../accounting/fingerprint';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import { createRecognitionClient, PIXELS_LOST, type RecognitionWorker } from './recognitionClient';
import { createRecognitionHandler, type RecognitionReply, type RecognitionRequest } from './recognitionWorker';
import { recognizePicture } from './recognizer';
import { cropRegion } from './segmentation';
import { gridPicture } from './testPictures';

const makePicture = () => gridPicture({ origin: 10, step: 40, columns: 4, rows: 2, filled: [[1, 0]] }, 180);
const entry = (itemId: string): ItemFingerprint => ({
  itemId, name: itemId, iconUrl: '', width: 1, height: 1, value: 0, hash: 0n, averageHash: 0n, centerHash: 0n, color: [],
});
const catalog = [entry('a'), entry('b')];

/**
 * Workers that run the real handler in this thread and record what they were sent; messages
 * cross as they do between threads (cloned, or moved where a transfer list names the buffer).
 */
function workerFactory(options: { failOnRequest?: number } = {}) {
  const started: { requests: RecognitionRequest[]; transferred: boolean[]; terminated: boolean }[] = [];
  const create = (): RecognitionWorker => {
    const handle = createRecognitionHandler();
    const record = { requests: [] as RecognitionRequest[], transferred: [] as boolean[], terminated: false };
    started.push(record);
    const worker: RecognitionWorker = {
      onmessage: null,
      onerror: null,
      postMessage(message, transfer = []) {
        const request = structuredClone(message, { transfer });
        record.requests.push(request);
        record.transferred.push(transfer.length > 0);
        const count = started.reduce((sum, item) => sum + item.requests.length, 0);
        setTimeout(() => {
          if (count === options.failOnRequest) worker.onerror?.(new Event('error'));
          else {
            const reply = handle(request);
            const data = structuredClone(reply, { transfer: [reply.pixels.buffer as ArrayBuffer] });
            worker.onmessage?.(new MessageEvent<RecognitionReply>('message', { data }));
          }
        }, 0);
      },
      terminate() {
        record.terminated = true;
      },
    };
    return worker;
  };
  return { create, started };
}

const picture = makePicture();

describe('recognition client', () => {
  const direct = recognizePicture(picture, catalog);

  it('sends the catalogue only when its signature changes and numbers requests', async () => {
    const workers = workerFactory();
    const client = createRecognitionClient({ createWorker: workers.create, learned: () => ({}) });
    const first = await client.recognize(picture, catalog);
    await client.recognize(picture, [...catalog]);
    await client.recognize(picture, [entry('a'), entry('c')]);
    expect(workers.started).toHaveLength(1);
    const requests = workers.started[0]?.requests ?? [];
    expect(requests.map((request) => request.id)).toEqual([1, 2, 3]);
    expect(requests.map((request) => request.catalog?.map((item) => item.itemId))).toEqual([['a', 'b'], undefined, ['a', 'c']]);
    expect(first?.regions).toEqual(direct?.regions);
  });

  it('moves the pixels to a worker that has answered and gives them back', async () => {
    const workers = workerFactory();
    const client = createRecognitionClient({ createWorker: workers.create, learned: () => ({}) });
    const own = makePicture();
    const pixels = own.data.slice();
    await client.recognize(own, catalog);
    const second = client.recognize(own, catalog);
    // Both ask for the same picture at once: the second waits for the pixels' return.
    const third = client.recognize(own, catalog);
    const results = await Promise.all([second, third]);
    expect(workers.started[0]?.transferred).toEqual([false, true, true]);
    expect(own.data).toEqual(pixels);
    for (const result of results) expect(result?.regions).toEqual(direct?.regions);
  });

  it('fails rather than recognise nothing when the worker dies holding the pixels', async () => {
    const workers = workerFactory({ failOnRequest: 2 });
    const client = createRecognitionClient({ createWorker: workers.create, learned: () => ({}) });
    const own = makePicture();
    await client.recognize(own, catalog);
    await expect(client.recognize(own, catalog)).rejects.toThrow(PIXELS_LOST);
  });

  it('answers on the page when the worker fails, then starts a new worker with the catalogue', async () => {
    const workers = workerFactory({ failOnRequest: 1 });
    const client = createRecognitionClient({ createWorker: workers.create, learned: () => ({}) });
    const failed = await client.recognize(picture, catalog);
    expect(failed?.regions).toEqual(direct?.regions);
    expect(workers.started[0]?.terminated).toBe(true);
    await client.recognize(picture, catalog);
    expect(workers.started).toHaveLength(2);
    expect(workers.started[1]?.requests[0]?.catalog).toHaveLength(2);
    expect(picture.data.length).toBe(picture.width * picture.height * 4);
  });

  it('computes on the page where workers are unavailable, with the learned matches', async () => {
    const region = direct?.regions[0];
    if (!direct || !region) throw new Error('no region');
    const key = fingerprintKey(fingerprintPicture(cropRegion(picture, region, direct.grid)));
    const learned = { [key]: { itemId: 'b', confirmations: 1, updatedAt: '' } };
    const result = await createRecognitionClient({ createWorker: () => null, learned: () => learned }).recognize(picture, catalog);
    expect(direct.regions[0]?.candidates[0]?.itemId).toBe('a');
    expect(result?.regions[0]?.candidates[0]).toMatchObject({ itemId: 'b', confidence: 96 });
  });

  it('refuses a request in a worker that was never sent the catalogue', () => {
    const handle = createRecognitionHandler();
    expect(handle({ id: 1, image: picture, threshold: 72, learned: {} })).toEqual({ id: 1, error: 'recognition catalogue was not sent', pixels: picture.data });
  });
});
