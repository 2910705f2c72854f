// A private X display for desktop tests, and polling until a condition holds.
import { spawn, spawnSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';

/**
 * Xvfb on a free display number; `white` paints its desktop white instead of the default pattern.
 * It never resets: a reset, whenever its last client leaves, would drop the desktop set meanwhile.
 */
export async function startDisplay({ width = 1920, height = 1080, white = false } = {}) {
  const args = ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`, ...(white ? ['-wr'] : []), '-nolisten', 'tcp', '-noreset'];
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
 * Makes the picture in `file` (`width` × `height`) the desktop of the display in `env`, where the
 * game would show, kept as the root window's background; returns once the screen shows it.
 */
export async function showAsDesktop(env, file, width, height) {
  const picture = spawnSync('convert', [file, '-depth', '8', 'rgba:-'], { maxBuffer: 64 << 20, timeout: 60000 });
  if (picture.status !== 0) throw new Error(`convert ${file}: ${picture.stderr}`);
  const set = spawnSync(process.env.NOX_SET_DESKTOP, [String(width), String(height)], { env, input: picture.stdout, timeout: 60000 });
  if (set.status !== 0) throw new Error(`nox_set_desktop: ${set.stderr}`);
  // Every 997th pixel (colour only): the default desktop differs from the picture among them.
  const shown = () => {
    const screen = spawnSync('import', ['-window', 'root', '-depth', '8', 'rgba:-'], { env, maxBuffer: 64 << 20, timeout: 20000 }).stdout;
    for (let at = 0; at < picture.stdout.length; at += 4 * 997) {
      if (screen?.readUIntLE(at, 3) !== picture.stdout.readUIntLE(at, 3)) return false;
    }
    return true;
  };
  await until(shown, `${file} on the desktop`);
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
