import { afterEach, describe, expect, it, vi } from 'vitest';
import { FRAME_READ_MARK, readFrameFile } from './frameFiles';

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
});
