// The bytes of a frame the core captured. In the desktop app the web process's extension reads
// the file straight into an ArrayBuffer: the custom scheme passes a response to the page in
// 8 KiB pieces at a fixed cost each, more than recognising a full screen's frame costs.
// Elsewhere (a plain browser, an app without the extension, a name the reader refuses) the
// frame is fetched from its URL.

interface FrameReader {
  read(name: string): ArrayBuffer;
}

declare global {
  interface Window {
    noxFrames?: FrameReader;
  }
}

/** The road a frame took; each read leaves a mark of this name whose detail is the road. */
export const FRAME_READ_MARK = 'frame-file-read';
export type FrameRoad = 'file' | 'fetched';
/** Stash sync reads a frame every 750 ms for as long as it runs: the marks start over past this many. */
export const FRAME_READ_MARKS_KEPT = 1000;

function markRoad(road: FrameRoad): void {
  if (performance.getEntriesByName(FRAME_READ_MARK).length >= FRAME_READ_MARKS_KEPT) performance.clearMarks(FRAME_READ_MARK);
  performance.mark(FRAME_READ_MARK, { detail: road });
}

function frameReader(): FrameReader | null {
  if (typeof window === 'undefined') return null;
  const reader = window.noxFrames;
  return reader && typeof reader.read === 'function' ? reader : null;
}

/** The file's name in a frame's path: the reader takes names of its capture folder only. */
export function frameFileName(path: string): string {
  return path.slice(path.lastIndexOf('/') + 1);
}

function readDirectly(path: string): ArrayBuffer | null {
  const reader = frameReader();
  if (!reader) return null;
  try {
    const bytes = reader.read(frameFileName(path));
    return bytes instanceof ArrayBuffer ? bytes : null;
  } catch {
    return null;
  }
}

/** The frame's bytes, read by the extension where the page has it, else fetched from `url`; null when the fetch is refused. */
export async function readFrameFile(path: string, url: string): Promise<ArrayBuffer | null> {
  const bytes = readDirectly(path);
  if (bytes) {
    markRoad('file');
    return bytes;
  }
  const response = await fetch(url);
  if (!response.ok) return null;
  const fetched = await response.arrayBuffer();
  markRoad('fetched');
  return fetched;
}
