import { afterEach, describe, expect, it, vi } from 'vitest';
import { FRAME_READ_MARK, FRAME_READ_MARKS_KEPT, readFrameFile } from './frameFiles';

const served = new Uint8Array([1, 2, 3]);
const url = `data:application/octet-stream;base64,${Buffer.from(served).toString('base64')}`;
const roads = () => performance.getEntriesByName(FRAME_READ_MARK).map((entry) => (entry as PerformanceMark).detail as unknown);

describe('captured frame files', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
    performance.clearMarks();
  });

  it('reads a frame through the desktop reader by its file name, without fetching', async () => {
    const read = new Uint8Array([9, 9]).buffer;
    const names: string[] = [];
    vi.stubGlobal('window', { noxFrames: { read: (name: string) => (names.push(name), read) } });
    expect(await readFrameFile('/home/p/.cache/nox/overlay/inventory-burst-1.png', 'asset://unreachable')).toBe(read);
    expect(names).toEqual(['inventory-burst-1.png']);
    expect(roads()).toEqual(['file']);
  });

  it.each([
    ['a plain browser', {}],
    ['a reader that refuses the name', { noxFrames: { read: () => { throw new Error('not a frame'); } } }],
    ['a reader of the wrong shape', { noxFrames: { read: 'no' } }],
    ['a reader that gives no buffer', { noxFrames: { read: () => 'bytes' } }],
  ])('fetches the frame with %s', async (_case, page) => {
    vi.stubGlobal('window', page);
    expect(new Uint8Array((await readFrameFile('/tmp/inventory-current.png', url)) ?? new ArrayBuffer(0))).toEqual(served);
    expect(roads()).toEqual(['fetched']);
  });

  it('keeps a bounded number of marks over a long synchronisation', async () => {
    vi.stubGlobal('window', { noxFrames: { read: () => new ArrayBuffer(1) } });
    for (let read = 0; read < FRAME_READ_MARKS_KEPT + 5; read += 1) await readFrameFile('/tmp/stash-sync-0.png', url);
    expect(roads()).toEqual(Array(5).fill('file'));
  });
});
