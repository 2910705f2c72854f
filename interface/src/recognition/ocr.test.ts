import { describe, expect, it, vi } from 'vitest';
import { createOcrService, isOcrAbort, OCR_UNAVAILABLE, type OcrBackend } from './ocr';

interface Call {
  request: Parameters<OcrBackend['recognize']>[0];
  resolve(text: string): void;
  reject(error: unknown): void;
}

// The core's commands as the page sees them: each recognition settles when the test says so.
function fakeCore() {
  const calls: Call[] = [];
  const cancelled: string[] = [];
  const backend: OcrBackend = {
    recognize: (request) =>
      new Promise<string>((resolve, reject) => {
        calls.push({ request, resolve, reject });
      }),
    cancel: (jobId) => {
      cancelled.push(jobId);
      return Promise.resolve(true);
    },
    release: vi.fn(() => Promise.reject(new Error('engine already gone'))),
  };
  return { backend, calls, cancelled };
}

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

function nth(calls: Call[], index: number): Call {
  const call = calls[index];
  if (!call) throw new Error(`recognition ${index} was not requested`);
  return call;
}

function numberedIds() {
  let next = 0;
  return () => `job-${(next += 1)}`;
}

describe('OCR service', () => {
  it('runs one recognition at a time, in request order, whatever the previous outcome', async () => {
    const core = fakeCore();
    const service = createOcrService(core.backend, () => null, numberedIds());
    const settled: string[] = [];
    const first = service.recognizeText('data:image/png;base64,AAA').catch((e: unknown) => `failed: ${String(e)}`);
    const second = service.recognizeText({ framePath: '/cache/overlay/stash-0.png' });
    void first.then((v) => settled.push(v));
    void second.then((v) => settled.push(v));
    await flush();
    expect(core.calls.map((c) => c.request)).toEqual([{ image: 'data:image/png;base64,AAA', jobId: 'job-1' }]);
    nth(core.calls, 0).reject('image cannot be decoded');
    await flush();
    expect(nth(core.calls, 1).request).toEqual({ path: '/cache/overlay/stash-0.png', jobId: 'job-2' });
    nth(core.calls, 1).resolve('Customs');
    await Promise.all([first, second]);
    expect(settled).toEqual(['failed: image cannot be decoded', 'Customs']);
  });

  it('reports 5, 35 and 100 and passes the idle release of the performance mode', async () => {
    const core = fakeCore();
    let modeDelay: number | null = 60_000;
    const service = createOcrService(core.backend, () => modeDelay, numberedIds());
    const progress: number[] = [];
    const done = service.recognizeText('data:x', { onProgress: (p) => progress.push(p) });
    await flush();
    expect(progress).toEqual([5, 35]);
    nth(core.calls, 0).resolve('Reserve');
    await expect(done).resolves.toBe('Reserve');
    expect(progress).toEqual([5, 35, 100]);

    modeDelay = null;
    const kept = service.recognizeText('data:x');
    const explicit = service.recognizeText('data:x', { idleReleaseMs: 0 });
    await flush();
    nth(core.calls, 1).resolve('a');
    await flush();
    nth(core.calls, 2).resolve('b');
    await Promise.all([kept, explicit]);
    expect(core.calls.map((c) => c.request.idleReleaseMs)).toEqual([60_000, undefined, 0]);
    expect('idleReleaseMs' in nth(core.calls, 1).request).toBe(false);
  });

  it('turns an abort into a cancellation of the core job and fails with the abort error', async () => {
    const core = fakeCore();
    const service = createOcrService(core.backend, () => null, numberedIds());
    const early = new AbortController();
    early.abort();
    const before = service.recognizeText('data:x', { signal: early.signal });
    await expect(before).rejects.toSatisfy(isOcrAbort);
    await expect(before).rejects.toThrow('OCR отменён');

    const running = new AbortController();
    const during = service.recognizeText('data:x', { signal: running.signal });
    const next = service.recognizeText('data:y');
    await flush();
    running.abort();
    expect(core.cancelled).toEqual(['job-1']);
    nth(core.calls, 0).reject('recognition cancelled');
    await expect(during).rejects.toSatisfy(isOcrAbort);
    await flush();
    // The queue moves on; a text that arrives after the abort is not handed out.
    const late = new AbortController();
    const lateCall = service.recognizeText('data:z', { signal: late.signal });
    nth(core.calls, 1).resolve('Woods');
    await expect(next).resolves.toBe('Woods');
    await flush();
    late.abort();
    nth(core.calls, 2).resolve('Lighthouse');
    await expect(lateCall).rejects.toSatisfy(isOcrAbort);
  });

  it('hands pixels over raw: grey bytes with colour as its luminance, bits for black and white', async () => {
    const core = fakeCore();
    const service = createOcrService(core.backend, () => null, numberedIds());
    const rgba = (...greys: [number, number, number][]) => new Uint8ClampedArray(greys.flatMap(([r, g, b]) => [r, g, b, 255]));
    // Pure green: 0.7152 × 255 rounds to 182.
    void service.recognizeText({ width: 3, height: 1, data: rgba([0, 0, 0], [255, 255, 255], [0, 255, 0]) });
    // Black and white, 9 × 2: rows of two bytes, the leftmost pixel in the top bit, black set.
    const white: [number, number, number] = [255, 255, 255];
    const black: [number, number, number] = [0, 0, 0];
    const rows = [black, white, white, white, white, white, white, white, black, white, black, ...Array<typeof white>(7).fill(white)];
    void service.recognizeText({ width: 9, height: 2, data: rgba(...rows) });
    await flush();
    expect(nth(core.calls, 0).request).toEqual({ pixels: btoa(String.fromCharCode(0, 255, 182)), width: 3, height: 1, depth: 8, jobId: 'job-1' });
    nth(core.calls, 0).resolve('Customs');
    await flush();
    expect(nth(core.calls, 1).request).toEqual({
      pixels: btoa(String.fromCharCode(0b1000_0000, 0b1000_0000, 0b0100_0000, 0)),
      width: 9,
      height: 2,
      depth: 1,
      jobId: 'job-2',
    });
  });

  it('says recognition is unavailable without the core, and releases quietly', async () => {
    const service = createOcrService(undefined);
    await expect(service.recognizeText('data:x')).rejects.toMatchObject({ code: 'ocr_unavailable', message: OCR_UNAVAILABLE });
    await expect(service.releaseEngine()).resolves.toBeUndefined();
    const core = fakeCore();
    await expect(createOcrService(core.backend).releaseEngine()).resolves.toBeUndefined();
    expect(core.backend.release).toHaveBeenCalledOnce();
  });
});
