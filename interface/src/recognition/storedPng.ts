// The pixels of a stored PNG read straight from its bytes. The core writes a burst's frames as
// 8-bit RGB (the screen is opaque) without row filters in stored (uncompressed) deflate blocks,
// so its pixels are the file's bytes less the framing: a copy, where decoding a full screen in
// the web view takes far longer. A compressed one without row filters (a single scan's frame) is inflated by the
// browser's own zlib and copied likewise. Any other PNG goes through the image decoder.

import type { PixelPicture } from './preprocess';

const SIGNATURE = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
const STORED_HEADER = 5; // block type byte, LEN and NLEN

const chunkType = (bytes: Uint8Array, at: number) => String.fromCharCode(bytes[at] ?? 0, bytes[at + 1] ?? 0, bytes[at + 2] ?? 0, bytes[at + 3] ?? 0);

interface Chunks {
  width: number;
  height: number;
  /** Bit depth, colour type, compression, filter and interlace methods. */
  form: Uint8Array;
  stream: Uint8Array[];
}

/** The IHDR fields and the IDAT chunks' contents (the zlib stream), or null when the framing is broken. */
function readChunks(bytes: Uint8Array, view: DataView): Chunks | null {
  if (bytes.length < 8 || SIGNATURE.some((value, index) => bytes[index] !== value)) return null;
  let header: Omit<Chunks, 'stream'> | null = null;
  const stream: Uint8Array[] = [];
  for (let at = 8; at + 12 <= bytes.length; ) {
    const length = view.getUint32(at);
    const type = chunkType(bytes, at + 4);
    if (at + 12 + length > bytes.length) return null;
    if (type === 'IHDR' && length === 13) header = { width: view.getUint32(at + 8), height: view.getUint32(at + 12), form: bytes.subarray(at + 16, at + 21) };
    else if (type === 'IDAT') stream.push(bytes.subarray(at + 8, at + 8 + length));
    else if (type === 'IEND') break;
    at += 12 + length;
  }
  return header && stream.length ? { ...header, stream } : null;
}

/** Bytes per pixel of 8-bit RGBA or RGB, deflate, no interlace (the only forms read here), else null. */
function channelsOf(form: Uint8Array): 3 | 4 | null {
  if (form[0] !== 8 || form[2] !== 0 || form[3] !== 0 || form[4] !== 0) return null;
  if (form[1] === 6) return 4;
  return form[1] === 2 ? 3 : null;
}

/** RGB rows as RGBA, opaque. */
function opaqueRgba(rgb: Uint8Array, pixels: number): Uint8ClampedArray {
  const data = new Uint8ClampedArray(pixels * 4);
  const words = new Uint32Array(data.buffer);
  const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
  for (let i = 0, o = 0; i < pixels; i += 1, o += 3) {
    const r = rgb[o] as number;
    const g = rgb[o + 1] as number;
    const b = rgb[o + 2] as number;
    words[i] = (littleEndian ? r | (g << 8) | (b << 16) | 0xff000000 : (r << 24) | (g << 16) | (b << 8) | 0xff) >>> 0;
  }
  return data;
}

/** Unfiltered rows of `channels` bytes a pixel as a picture. */
function pictureOf(rows: Uint8Array, width: number, height: number, channels: 3 | 4): PixelPicture {
  const data = channels === 4 ? new Uint8ClampedArray(rows.buffer, rows.byteOffset, rows.length) : opaqueRgba(rows, width * height);
  return { width, height, data };
}

function joined(parts: readonly Uint8Array[]): Uint8Array {
  if (parts.length === 1) return parts[0] as Uint8Array;
  const all = new Uint8Array(parts.reduce((total, part) => total + part.length, 0));
  let at = 0;
  for (const part of parts) {
    all.set(part, at);
    at += part.length;
  }
  return all;
}

/** The pixels of a PNG whose deflate stream holds only stored blocks and whose rows are unfiltered; else null. */
export function readStoredPng(buffer: ArrayBuffer): PixelPicture | null {
  const bytes = new Uint8Array(buffer);
  const view = new DataView(buffer);
  const chunks = readChunks(bytes, view);
  const channels = chunks && channelsOf(chunks.form);
  if (!chunks || !channels || !chunks.width || !chunks.height) return null;
  const { width, height } = chunks;
  const stream = joined(chunks.stream);
  // zlib header: deflate, no preset dictionary.
  if (stream.length < 2 || ((stream[0] ?? 0) & 0x0f) !== 8 || ((stream[1] ?? 0) & 0x20) !== 0) return null;
  const rowBytes = width * channels;
  const data = new Uint8Array(rowBytes * height);
  // Where the next byte of the rows lands: its row, and its place in the row (0 the filter byte).
  let row = 0;
  let column = 0;
  let at = 2;
  let final = false;
  while (!final) {
    if (at + STORED_HEADER > stream.length) return null;
    const kind = stream[at] ?? 0;
    if ((kind & 0x06) !== 0) return null; // a compressed block
    final = (kind & 1) === 1;
    const length = (stream[at + 1] ?? 0) | ((stream[at + 2] ?? 0) << 8);
    const check = (stream[at + 3] ?? 0) | ((stream[at + 4] ?? 0) << 8);
    if ((length ^ check) !== 0xffff) return null;
    let from = at + STORED_HEADER;
    const end = from + length;
    if (end > stream.length) return null;
    while (from < end) {
      if (row >= height) return null; // more bytes than the picture has
      if (column === 0) {
        if (stream[from] !== 0) return null; // a row filter
        from += 1;
        column = 1;
        continue;
      }
      const take = Math.min(rowBytes + 1 - column, end - from);
      data.set(stream.subarray(from, from + take), row * rowBytes + column - 1);
      from += take;
      column += take;
      if (column === rowBytes + 1) {
        row += 1;
        column = 0;
      }
    }
    at = end;
  }
  return row === height ? pictureOf(data, width, height, channels) : null;
}

/** The pixels of an unfiltered RGBA or RGB PNG whose stream is compressed, inflated by the browser; else null. */
export async function readInflatedPng(buffer: ArrayBuffer): Promise<PixelPicture | null> {
  const chunks = readChunks(new Uint8Array(buffer), new DataView(buffer));
  const channels = chunks && channelsOf(chunks.form);
  if (!chunks || !channels || !chunks.width || !chunks.height) return null;
  const { width, height } = chunks;
  let raw: Uint8Array;
  try {
    const rows = new Blob(chunks.stream as BlobPart[]).stream().pipeThrough(new DecompressionStream('deflate'));
    raw = new Uint8Array(await new Response(rows).arrayBuffer());
  } catch {
    return null;
  }
  const rowBytes = width * channels;
  if (raw.length !== height * (rowBytes + 1)) return null;
  const data = new Uint8Array(rowBytes * height);
  for (let row = 0; row < height; row += 1) {
    const start = row * (rowBytes + 1);
    if (raw[start] !== 0) return null; // a row filter
    data.set(raw.subarray(start + 1, start + 1 + rowBytes), row * rowBytes);
  }
  return pictureOf(data, width, height, channels);
}
