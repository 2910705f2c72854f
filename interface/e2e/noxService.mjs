// The project's own account and knowledge service, started for tests on a free loopback port.
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '..');

/**
 * The project's own account and knowledge service on a free loopback port, answering the given
 * page origins: with its sample world, or with the world already in `dataFile`.
 */
export async function startNoxService(origins, dataFile = null) {
  const program = process.env.NOX_SERVICE_BINARY ?? resolve(root, '../build/service/nox-service');
  if (!existsSync(program)) throw new Error(`${program} is missing: build the project first (./x build)`);
  const home = mkdtempSync(join(tmpdir(), 'nox-e2e-service-'));
  const urlFile = join(home, 'url');
  const args = ['serve', '--listen', '127.0.0.1:0', '--data', dataFile ?? join(home, 'service.db'), '--url-file', urlFile, '--access-log', 'off'];
  for (const origin of origins) args.push('--allow-origin', origin);
  const child = spawn(program, args, { stdio: ['ignore', 'ignore', 'inherit'] });
  const stop = () => {
    child.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true });
  };
  // Creating the sample world takes a moment on a loaded machine.
  for (let waited = 0; waited < 60_000; waited += 100) {
    const url = existsSync(urlFile) ? readFileSync(urlFile, 'utf8').trim() : '';
    if (url) return { url, close: stop };
    if (child.exitCode !== null) break;
    await new Promise((done) => setTimeout(done, 100));
  }
  stop();
  throw new Error('nox-service did not start');
}
