import { deflateSync } from 'node:zlib';
import { describe, expect, it } from 'vitest';
import { readInflatedPng, readStoredPng } from './storedPng';

// A PNG as the core writes a burst frame (zlib level 0 gives stored blocks of at most 64 KiB),
// with the row filter, form and compression level open to change, and the RGBA pixels it holds
// (opaque for RGB). The CRCs are left zero: the reader does not check them (the file comes from
// this machine's own core).
function png(width: number, height: number, { level = 0, filter = 0, colourType = 2 } = {}): { file: ArrayBuffer; pixels: Uint8ClampedArray } {
  const channels = colourType === 2 ? 3 : 4;
  const pixels = new Uint8ClampedArray(width * height * 4).map((_, index) => (channels === 3 && index % 4 === 3 ? 255 : (index * 7 + (index >> 10)) & 0xff));
  const rowBytes = width * channels;
  const raw = new Uint8Array(height * (rowBytes + 1));
  for (let row = 0; row < height; row += 1) {
    raw[row * (rowBytes + 1)] = filter;
    for (let x = 0; x < width; x += 1) {
      const from = (row * width + x) * 4;
      raw.set(pixels.subarray(from, from + channels), row * (rowBytes + 1) + 1 + x * channels);
    }
  }
  const chunk = (type: string, data: Uint8Array) => {
    const out = new Uint8Array(12 + data.length);
    new DataView(out.buffer).setUint32(0, data.length);
    out.set([...type].map((c) => c.charCodeAt(0)), 4);
    out.set(data, 8);
    return out;
  };
  const header = new Uint8Array(13);
  new DataView(header.buffer).setUint32(0, width);
  new DataView(header.buffer).setUint32(4, height);
  header.set([8, colourType, 0, 0, 0], 8);
  const parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header), chunk('IDAT', deflateSync(raw, { level })), chunk('IEND', new Uint8Array())];
  const file = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  parts.reduce((at, part) => (file.set(part, at), at + part.length), 0);
  return { file: file.buffer, pixels };
}

describe('reading a stored PNG', () => {
  it.each([
    ['RGB', 2],
    ['RGBA', 6],
  ])('gives the pixels of an %s picture whose rows cross the stored blocks', (_, colourType) => {
    // 300 × 120: over 100 000 bytes of rows, two blocks or more, rows split between them.
    const { file, pixels } = png(300, 120, { colourType });
    const picture = readStoredPng(file);
    expect(picture?.width).toBe(300);
    expect(picture?.height).toBe(120);
    expect(picture?.data).toEqual(pixels);
  });

  it.each([
    ['compressed blocks', png(300, 120, { level: 1 }).file],
    ['a row filter', png(20, 10, { filter: 1 }).file],
    ['grey pixels', png(20, 10, { colourType: 0 }).file],
    ['a file cut short', png(300, 120).file.slice(0, 100000)],
    ['no PNG at all', new TextEncoder().encode('GIF89a and more bytes than a header').buffer],
  ])('leaves %s to the image decoder', (_, file) => {
    expect(readStoredPng(file)).toBeNull();
  });
});

describe('reading a compressed unfiltered PNG', () => {
  it('gives the pixels the browser inflates (a single scan\'s frame)', async () => {
    const { file, pixels } = png(300, 120, { level: 1, colourType: 6 });
    const picture = await readInflatedPng(file);
    expect(picture?.width).toBe(300);
    expect(picture?.data).toEqual(pixels);
  });

  it.each([
    ['a row filter', png(20, 10, { filter: 1, level: 1 }).file],
    ['a file cut short', png(300, 120, { level: 1 }).file.slice(0, 400)],
  ])('leaves %s to the image decoder', async (_, file) => {
    expect(await readInflatedPng(file)).toBeNull();
  });
});
