// The project's own service with its sample world on a free loopback port, for tests that load
// real answers; and an API client that notes every path it is asked for.

import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createApiClient, type ApiClient, type RequestOptions } from '../shell/apiClient';

const PROGRAM = fileURLToPath(new URL('../../../build/service/nox-service', import.meta.url));

export interface TestService {
  url: string;
  close(): void;
}

export async function startTestService(): Promise<TestService> {
  if (!existsSync(PROGRAM)) throw new Error(`${PROGRAM} is missing: build the project first (./x build)`);
  const home = mkdtempSync(join(tmpdir(), 'nox-market-service-'));
  const urlFile = join(home, 'url');
  const child = spawn(
    PROGRAM,
    ['serve', '--listen', '127.0.0.1:0', '--data', join(home, 'world.db'), '--url-file', urlFile, '--access-log', 'off'],
    { stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const close = () => {
    child.kill('SIGTERM');
    rmSync(home, { recursive: true, force: true });
  };
  // Creating the sample world takes a moment on a loaded machine.
  for (let waited = 0; waited < 60_000; waited += 100) {
    const url = existsSync(urlFile) ? readFileSync(urlFile, 'utf8').trim() : '';
    if (url) return { url, close };
    if (child.exitCode !== null) break;
    await new Promise((done) => setTimeout(done, 100));
  }
  close();
  throw new Error('nox-service did not start');
}

export interface SentRequest {
  path: string;
  signal: AbortSignal | undefined;
}

export interface RecordingClient extends ApiClient {
  sent: SentRequest[];
  /** Requests whose path contains this text go to a path the service does not know, and fail. */
  failing: string | null;
}

export function recordingClient(baseUrl: string): RecordingClient {
  const real = createApiClient(baseUrl, () => undefined);
  const client: RecordingClient = {
    ...real,
    sent: [],
    failing: null,
    request<T>(path: string, options?: RequestOptions): Promise<T> {
      client.sent.push({ path, signal: options?.signal ?? undefined });
      if (client.failing !== null && path.includes(client.failing)) return real.request<T>(`/unreachable${path}`, options);
      return real.request<T>(path, options);
    },
  };
  return client;
}
