// A private X display for desktop tests, and polling until a condition holds.
import { spawn } from 'node:child_process';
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

export async function until(check, what, timeoutMs = 15000, intervalMs = 100) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(intervalMs);
  }
}
