// Game-like screens for the recognition tests and benchmark: light text on a dark, noisy ground
// at the game's 1920×1080, drawn with ImageMagick.
import { execFileSync } from 'node:child_process';

/** Writes the lines, one under the other, around the middle of the picture. */
export function drawScreen(file, lines) {
  const text = lines.flatMap((line, i) => ['-annotate', `+720+${300 + i * 70}`, line]);
  execFileSync('convert', [
    '-size', '1920x1080', 'xc:#15171a', '-attenuate', '0.4', '+noise', 'Gaussian',
    '-font', 'DejaVu-Sans', '-pointsize', '44', '-fill', '#e6e2d8', ...text, '-depth', '8', file,
  ]);
}

export const RAID_SUMMARY = ['CUSTOMS', 'SURVIVED', 'Raid time 32:15', 'Experience 12 450', 'PMC killed: 2', 'Kills: 5'];
