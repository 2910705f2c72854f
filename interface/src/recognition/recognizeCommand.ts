// `./x recognize PICTURE... [--service URL]`: the recogniser in Node against the fingerprint
// catalogue of a running knowledge service; prints each picture's result as JSON.

import { readFileSync } from 'node:fs';
import { decodeRgbaPng } from '../accounting/testPng';
import { recognizePicture, type RecognitionResult } from './recognizer';
import { loadServiceCatalog } from './sampleWorld';

const USAGE = 'usage: ./x recognize PICTURE.png... [--service URL]';

export function parseArguments(args: readonly string[]): { pictures: string[]; service: string | null } {
  const pictures: string[] = [];
  let service: string | null = null;
  for (let index = 0; index < args.length; index += 1) {
    const arg = args[index] as string;
    if (arg === '--service') {
      service = args[index + 1] ?? null;
      if (!service) throw new Error(USAGE);
      index += 1;
    } else {
      pictures.push(arg);
    }
  }
  if (!pictures.length) throw new Error(USAGE);
  return { pictures, service };
}

/** What is printed for one picture: the grid, each region with its status and best candidate, the timing. */
export function reportOf(picture: string, result: RecognitionResult | null): object {
  if (!result) return { picture, grid: null, regions: [], confidence: 0, timing: null };
  const { grid, confidence, timing } = result;
  return {
    picture,
    grid,
    confidence,
    timing,
    regions: result.regions.map(({ column, row, width, height, confidence: cells, status, candidates }) => {
      const best = candidates[0];
      return { column, row, width, height, confidence: cells, status, best: best ? { itemId: best.itemId, name: best.name, confidence: best.confidence, distance: best.distance } : null };
    }),
  };
}

async function main(args: readonly string[]): Promise<void> {
  const { pictures, service } = parseArguments(args);
  const url = service ?? process.env.NOX_API_URL;
  if (!url) throw new Error('no knowledge service: give --service URL');
  const catalog = await loadServiceCatalog(url);
  for (const path of pictures) {
    const picture = decodeRgbaPng(new Uint8Array(readFileSync(path)));
    process.stdout.write(`${JSON.stringify(reportOf(path, recognizePicture(picture, catalog)))}\n`);
  }
}

main(process.argv.slice(2)).catch((error: unknown) => {
  process.stderr.write(`${error instanceof Error ? error.message : String(error)}\n`);
  process.exitCode = 1;
});
