// A private X display for desktop tests, and polling until a condition holds.
import { spawn, spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

/** Xvfb on a free display number; `white` paints its desktop white instead of the default pattern. */
export async function startDisplay({ width = 1920, height = 1080, white = false } = {}) {
  const args = ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, ...(white ? ['-wr'] : []), '-nolisten', 'tcp'];
  const server = spawn('Xvfb', args, { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const number = await new Promise((resolve, reject) => {
    let text = '';
    server.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) resolve(text.trim());
    });
    server.on('exit', () => reject(new Error('Xvfb ended')));
  });
  return { server, display: `:${number}` };
}

/**
 * Shows the picture in `file` as the desktop of the display in `env` through ImageMagick's
 * `display`, which sets it and ends, and returns once the screen shows it.
 */
export async function showAsDesktop(env, file) {
  const rgba = (program, args) => {
    const run = spawnSync(program, [...args, '-depth', '8', 'rgba:-'], { env, maxBuffer: 64 << 20, timeout: 20000 });
    if (run.status !== 0) throw new Error(`${program}: ${run.stderr}`);
    return run.stdout;
  };
  const picture = rgba('convert', [file]);
  // Every 997th pixel (colour only): the default desktop differs from the picture among them.
  const shown = () => {
    const screen = rgba('import', ['-window', 'root']);
    for (let at = 0; at < picture.length; at += 4 * 997) {
      if (screen.readUIntLE(at, 3) !== picture.readUIntLE(at, 3)) return false;
    }
    return true;
  };
  // The screen is read only after `display` has ended: read while it runs, the desktop it sets
  // is sometimes lost.
  for (let attempt = 1; attempt <= 3; attempt += 1) {
    const viewer = spawn('display', ['-window', 'root', file], { env, stdio: 'ignore' });
    await new Promise((resolve) => viewer.on('exit', resolve));
    if (shown()) return;
  }
  throw new Error(`the desktop does not show ${file}`);
}

export async function until(check, what, timeoutMs = 30000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}
