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

/** Luminance of every pixel, row by row. */
export interface LuminancePicture {
  width: number;
  height: number;
  values: Float32Array;
}

const MIN_SIDE = 32;
const PEAK_DEVIATIONS = 0.8;
const PEAK_RUN_GAP = 2;
const MIN_STEP = 8;
const CHAIN_TOLERANCE = 0.28;

export function luminancePicture({ width, height, data }: PixelPicture): LuminancePicture {
  const values = new Float32Array(width * height);
  for (let i = 0, o = 0; i < values.length; i += 1, o += 4) {
    values[i] = 0.2126 * (data[o] as number) + 0.7152 * (data[o + 1] as number) + 0.0722 * (data[o + 2] as number);
  }
  return { width, height, values };
}

export function isWholePicture(picture: PixelPicture): boolean {
  return picture.width > 0 && picture.height > 0 && picture.data.length === picture.width * picture.height * 4;
}

/**
 * Line strength per column and per row: darkness and the luminance step across the position,
 * averaged along the other axis.
 */
function lineProfiles({ width, height, values }: LuminancePicture): { alongX: Float64Array; alongY: Float64Array } {
  const alongX = new Float64Array(width);
  const alongY = new Float64Array(height);
  for (let y = 0; y < height; y += 1) {
    const row = y * width;
    for (let x = 1; x < width - 1; x += 1) {
      alongX[x] = (alongX[x] as number) + (255 - (values[row + x] as number)) * 0.35 + Math.abs((values[row + x + 1] as number) - (values[row + x - 1] as number)) * 0.65;
    }
  }
  for (let y = 1; y < height - 1; y += 1) {
    const row = y * width;
    let sum = 0;
    for (let x = 0; x < width; x += 1) {
      sum += (255 - (values[row + x] as number)) * 0.35 + Math.abs((values[row + width + x] as number) - (values[row - width + x] as number)) * 0.65;
    }
    alongY[y] = sum / width;
  }
  for (let x = 1; x < width - 1; x += 1) alongX[x] = (alongX[x] as number) / height;
  return { alongX, alongY };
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

/** Positions whose strength stands out, runs of close positions collapsed into one line. */
export function profileLines(profile: Float64Array): number[] {
  // The profile's first and last positions hold no measurement.
  const { mean, deviation } = meanAndDeviation(profile, 1, profile.length - 1);
  const threshold = mean + PEAK_DEVIATIONS * deviation;
  const lines: number[] = [];
  let run: number[] = [];
  const closeRun = () => {
    if (run.length) lines.push(Math.round(run.reduce((a, b) => a + b, 0) / run.length));
    run = [];
  };
  for (let position = 1; position < profile.length - 1; position += 1) {
    if ((profile[position] as number) < threshold) continue;
    if (run.length && position - (run[run.length - 1] as number) > PEAK_RUN_GAP) closeRun();
    run.push(position);
  }
  closeRun();
  return lines;
}

const median = (sorted: readonly number[]) => sorted[Math.floor(sorted.length / 2)] as number;

/** The longest chain of lines at the typical spacing; the earlier start wins on equal length. */
export function lattice(lines: readonly number[]): number[] {
  if (lines.length < 3) return [];
  const gaps = lines
    .slice(1)
    .map((line, index) => line - (lines[index] as number))
    .filter((gap) => gap >= MIN_STEP)
    .sort((a, b) => a - b);
  if (!gaps.length) return [];
  const step = median(gaps);
  let best: number[] = [];
  for (let start = 0; start < lines.length; start += 1) {
    const chain = [lines[start] as number];
    for (let next = start + 1; next < lines.length; next += 1) {
      const line = lines[next] as number;
      if (Math.abs(line - ((chain[chain.length - 1] as number) + step)) <= CHAIN_TOLERANCE * step) chain.push(line);
    }
    if (chain.length > best.length) best = chain;
  }
  return best;
}

function spacing(lines: readonly number[]): { mean: number; variation: number } {
  const gaps = lines.slice(1).map((line, index) => line - (lines[index] as number));
  const { mean, deviation } = meanAndDeviation(gaps);
  return { mean, variation: mean > 0 ? deviation / mean : 1 };
}

export function detectGridInLuminance(picture: LuminancePicture): Grid | null {
  if (picture.width < MIN_SIDE || picture.height < MIN_SIDE) return null;
  const { alongX, alongY } = lineProfiles(picture);
  const vertical = lattice(profileLines(alongX));
  const horizontal = lattice(profileLines(alongY));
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
