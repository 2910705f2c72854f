// Finds the cell grid of a container in a picture: dark, regularly spaced lines along both axes.

import type { PixelPicture } from './preprocess';

export interface Grid {
  /** x positions of the vertical lines, left to right. */
  vertical: number[];
  /** y positions of the horizontal lines, top to bottom. */
  horizontal: number[];
  cellWidth: number;
  cellHeight: number;
  columns: number;
  rows: number;
  /** 0..100: regularity of the line spacing. */
  confidence: number;
}

/** Luminance of every pixel, row by row, rounded down to whole steps of 0..255. */
export interface LuminancePicture {
  width: number;
  height: number;
  values: Uint8Array;
}

const MIN_SIDE = 32;
const PEAK_DEVIATIONS = 0.8;
const PEAK_RUN_GAP = 2;
const MIN_STEP = 8;
const CHAIN_TOLERANCE = 0.28;

// Y = 0.2126 R + 0.7152 G + 0.0722 B in 16-bit fixed point (the weights sum to 65536).
const RED_WEIGHT = 13933;
const GREEN_WEIGHT = 46871;
const BLUE_WEIGHT = 4732;

/** One pass over the picture: each pixel's luminance, read a whole pixel at a time. */
export function luminancePicture({ width, height, data }: PixelPicture): LuminancePicture {
  const count = width * height;
  const values = new Uint8Array(count);
  if (data.byteOffset % 4 === 0) {
    const pixels = new Uint32Array(data.buffer, data.byteOffset, count);
    const littleEndian = new Uint8Array(new Uint32Array([1]).buffer)[0] === 1;
    if (littleEndian) {
      for (let i = 0; i < count; i += 1) {
        const pixel = pixels[i] as number;
        values[i] = (RED_WEIGHT * (pixel & 0xff) + GREEN_WEIGHT * ((pixel >>> 8) & 0xff) + BLUE_WEIGHT * ((pixel >>> 16) & 0xff)) >>> 16;
      }
      return { width, height, values };
    }
  }
  for (let i = 0, o = 0; i < count; i += 1, o += 4) {
    values[i] = (RED_WEIGHT * (data[o] as number) + GREEN_WEIGHT * (data[o + 1] as number) + BLUE_WEIGHT * (data[o + 2] as number)) >>> 16;
  }
  return { width, height, values };
}

export function isWholePicture(picture: PixelPicture): boolean {
  return picture.width > 0 && picture.height > 0 && picture.data.length === picture.width * picture.height * 4;
}

/**
 * The part of the picture the profiles average over: columns [left, right), rows [top, bottom),
 * every `stride`-th one (a line crosses every row or column sampled, so fewer give the same mean);
 * positions are measured up to `reach` pixels beyond it on each axis.
 */
interface Window {
  left: number;
  right: number;
  top: number;
  bottom: number;
  stride: number;
  reach: number;
}

/** The positions [from, to) of an axis the profile measures. */
interface Measured {
  from: number;
  to: number;
}

// The first look over a whole picture samples about this many rows and columns; the second,
// across the grid only, every fourth one.
const FIRST_LOOK_SAMPLES = 128;
const SECOND_LOOK_STRIDE = 4;
const EDGE_CELLS = 3;

/**
 * How much a thin dark line at each position stands out: the pixel against the brighter of its
 * two neighbours on each side, the dimmer side counting (0 where the pixel is not darker than
 * both). Lines 1 or 2 pixels wide score their full contrast; dark areas, edges and icon
 * backgrounds score nothing, so an item's dark icon ground never passes for a line.
 */
export function ridge(before2: number, before1: number, at: number, after1: number, after2: number): number {
  const left = before1 > before2 ? before1 : before2;
  const right = after1 > after2 ? after1 : after2;
  const side = left < right ? left : right;
  return side > at ? side - at : 0;
}

/** Line strength of every column averaged over the window's rows, and of every row over its columns. */
function lineProfiles(
  { width, height, values }: LuminancePicture,
  window: Window,
): { alongX: Float64Array; alongY: Float64Array; columns: Measured; rows: Measured } {
  const alongX = new Float64Array(width);
  const alongY = new Float64Array(height);
  const { left, right, top, bottom, stride, reach } = window;
  const columns = { from: Math.max(0, left - reach), to: Math.min(width, right + reach) };
  const rows = { from: Math.max(0, top - reach), to: Math.min(height, bottom + reach) };
  let rowsSampled = 0;
  for (let y = top; y < bottom; y += stride) {
    const row = y * width;
    rowsSampled += 1;
    // The five pixels around x slide along the row, one read per step.
    const first = Math.max(2, columns.from);
    let before2 = values[row + first - 2] as number;
    let before1 = values[row + first - 1] as number;
    let at = values[row + first] as number;
    let after1 = values[row + first + 1] as number;
    for (let x = first; x < Math.min(width - 2, columns.to); x += 1) {
      const after2 = values[row + x + 2] as number;
      alongX[x] = (alongX[x] as number) + ridge(before2, before1, at, after1, after2);
      before2 = before1;
      before1 = at;
      at = after1;
      after1 = after2;
    }
  }
  let columnsSampled = 0;
  for (let x = left; x < right; x += stride) columnsSampled += 1;
  for (let y = Math.max(2, rows.from); y < Math.min(height - 2, rows.to); y += 1) {
    const row = y * width;
    let sum = 0;
    for (let x = left; x < right; x += stride) {
      sum += ridge(values[row - 2 * width + x] as number, values[row - width + x] as number, values[row + x] as number, values[row + width + x] as number, values[row + 2 * width + x] as number);
    }
    alongY[y] = sum / Math.max(1, columnsSampled);
  }
  for (let x = 0; x < width; x += 1) alongX[x] = (alongX[x] as number) / Math.max(1, rowsSampled);
  return { alongX, alongY, columns, rows };
}

// A run of peaks can take in a neighbour of a line; the line is the strongest position close to it.
const SNAP_DISTANCE = 4;

function snapToStrongest(lines: readonly number[], profile: Float64Array): number[] {
  return lines.map((line) => {
    let best = line;
    for (let position = Math.max(0, line - SNAP_DISTANCE); position <= Math.min(profile.length - 1, line + SNAP_DISTANCE); position += 1) {
      if ((profile[position] as number) > (profile[best] as number)) best = position;
    }
    return best;
  });
}

export function meanAndDeviation(values: ArrayLike<number>, from = 0, to = values.length): { mean: number; deviation: number } {
  const n = to - from;
  if (n <= 0) return { mean: 0, deviation: 0 };
  let sum = 0;
  for (let i = from; i < to; i += 1) sum += values[i] as number;
  const mean = sum / n;
  let squares = 0;
  for (let i = from; i < to; i += 1) squares += ((values[i] as number) - mean) ** 2;
  return { mean, deviation: Math.sqrt(squares / n) };
}

export interface ProfileLines {
  positions: number[];
  /** How far each line's strongest position rises above the threshold. */
  strengths: number[];
}

/** Positions whose strength stands out, runs of close positions collapsed into one line. */
export function profileLines(profile: Float64Array, from = 0, to = profile.length): ProfileLines {
  // The first and last positions of the measured part hold no measurement.
  const { mean, deviation } = meanAndDeviation(profile, from + 1, to - 1);
  const threshold = mean + PEAK_DEVIATIONS * deviation;
  const positions: number[] = [];
  const strengths: number[] = [];
  let run: number[] = [];
  let strongest = 0;
  const closeRun = () => {
    if (run.length) {
      positions.push(Math.round(run.reduce((a, b) => a + b, 0) / run.length));
      strengths.push(strongest - threshold);
    }
    run = [];
    strongest = 0;
  };
  for (let position = from + 1; position < to - 1; position += 1) {
    const value = profile[position] as number;
    if (value < threshold) continue;
    if (run.length && position - (run[run.length - 1] as number) > PEAK_RUN_GAP) closeRun();
    run.push(position);
    strongest = Math.max(strongest, value);
  }
  closeRun();
  return { positions, strengths };
}

const median = (sorted: readonly number[]) => sorted[Math.floor(sorted.length / 2)] as number;

interface Chain {
  lines: number[];
  /** Strength of its lines, each lowered by how far it sits from where the step expects it. */
  score: number;
}

/**
 * The chain from `start` at `step`: each next line is the one closest to the expected position,
 * within tolerance; the chain ends where its score is highest, so weak lines past the grid's last
 * line are left out.
 */
function chainFrom(lines: readonly number[], strengths: readonly number[], lineCost: number, start: number, step: number): Chain {
  const tolerance = CHAIN_TOLERANCE * step;
  const chain = [lines[start] as number];
  let score = (strengths[start] ?? 1) - lineCost;
  let best: Chain = { lines: [...chain], score };
  let next = start + 1;
  while (next < lines.length) {
    const expected = (chain[chain.length - 1] as number) + step;
    let found = -1;
    for (let index = next; index < lines.length && (lines[index] as number) <= expected + tolerance; index += 1) {
      const distance = Math.abs((lines[index] as number) - expected);
      if (distance <= tolerance && (found < 0 || distance < Math.abs((lines[found] as number) - expected))) found = index;
    }
    if (found < 0) break;
    chain.push(lines[found] as number);
    score += (strengths[found] ?? 1) * (1 - Math.abs((lines[found] as number) - expected) / (tolerance + 1)) ** 2 - lineCost;
    if (score > best.score) best = { lines: [...chain], score };
    next = found + 1;
  }
  return best;
}

/**
 * The chain of lines at a regular spacing with the highest score: strong lines where the step
 * expects them, few weak ones (among lines of one strength, the longest chain; the earlier start
 * wins a tie). Lines that are no grid lines (icon edges, panel borders, a tooltip) can make the
 * median gap wrong, so every gap between neighbouring lines and across one line is a step tried
 * besides the median gap.
 */
export function lattice(lines: readonly number[], strengths: readonly number[] = []): number[] {
  if (lines.length < 3) return [];
  const gaps = lines
    .slice(1)
    .map((line, index) => line - (lines[index] as number))
    .filter((gap) => gap >= MIN_STEP)
    .sort((a, b) => a - b);
  if (!gaps.length) return [];
  const steps = new Set([median(gaps)]);
  for (let index = 1; index < lines.length; index += 1) {
    for (const from of [index - 1, index - 2]) {
      const gap = (lines[index] as number) - (lines[from] ?? -Infinity);
      if (gap >= MIN_STEP) steps.add(gap);
    }
  }
  // Each line costs half the typical strength, so weak lines picked up between grid lines lower a
  // chain's score rather than raise it.
  const lineCost = strengths.length ? median([...strengths].sort((a, b) => a - b)) / 2 : 0;
  let best: Chain = { lines: [], score: -Infinity };
  for (const step of steps) {
    for (let start = 0; start < lines.length - 2; start += 1) {
      const chain = chainFrom(lines, strengths, lineCost, start, step);
      if (chain.lines.length >= 3 && chain.score > best.score) best = chain;
    }
  }
  return best.lines;
}

function spacing(lines: readonly number[]): { mean: number; variation: number } {
  const gaps = lines.slice(1).map((line, index) => line - (lines[index] as number));
  const { mean, deviation } = meanAndDeviation(gaps);
  return { mean, variation: mean > 0 ? deviation / mean : 1 };
}

export function detectGridInLuminance(picture: LuminancePicture): Grid | null {
  if (picture.width < MIN_SIDE || picture.height < MIN_SIDE) return null;
  const firstStride = Math.max(SECOND_LOOK_STRIDE, Math.floor(Math.min(picture.width, picture.height) / FIRST_LOOK_SAMPLES));
  const whole = { left: 0, right: picture.width, top: 0, bottom: picture.height, stride: firstStride, reach: 0 };
  const axes = (window: Window) => {
    const profiles = lineProfiles(picture, window);
    const columns = profileLines(profiles.alongX, profiles.columns.from, profiles.columns.to);
    const rows = profileLines(profiles.alongY, profiles.rows.from, profiles.rows.to);
    return {
      vertical: snapToStrongest(lattice(columns.positions, columns.strengths), profiles.alongX),
      horizontal: snapToStrongest(lattice(rows.positions, rows.strengths), profiles.alongY),
    };
  };
  let { vertical, horizontal } = axes(whole);
  // Lines of whatever surrounds the container (other panels, the app's own window) weigh in the
  // averages over the whole picture; once a grid shows, each axis is measured again across the
  // grid's span of the other axis only.
  if (vertical.length >= 3 && horizontal.length >= 3) {
    const span = (lines: readonly number[]) => [lines[0] as number, (lines[lines.length - 1] as number) + 1] as const;
    const [left, right] = span(vertical);
    const [top, bottom] = span(horizontal);
    // Lines the first look missed at the grid's edges are still found within a few cells.
    const reach = Math.round(EDGE_CELLS * Math.max((right - left) / (vertical.length - 1), (bottom - top) / (horizontal.length - 1)));
    ({ vertical, horizontal } = axes({ left, right, top, bottom, stride: SECOND_LOOK_STRIDE, reach }));
  }
  if (vertical.length < 3 || horizontal.length < 3) return null;
  const x = spacing(vertical);
  const y = spacing(horizontal);
  return {
    vertical,
    horizontal,
    cellWidth: x.mean,
    cellHeight: y.mean,
    columns: vertical.length - 1,
    rows: horizontal.length - 1,
    confidence: Math.round((1 - Math.min(1, (x.variation + y.variation) / 2)) * 100),
  };
}

export function detectGrid(picture: PixelPicture): Grid | null {
  if (!isWholePicture(picture)) return null;
  return detectGridInLuminance(luminancePicture(picture));
}
