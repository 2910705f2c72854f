// Cloud sync against the project's own service on loopback: one raid changed in a journal of
// 20 sessions × 1 000 raids (bytes sent and the run's time; targets under 16 KB and 100 ms), and
// 1 000 queued mutations drained, in mutations per second. The engine runs in Node's V8 on the
// interface's own modules, with the core's outbox kept in memory.
import { createServer } from 'vite';
import { journalFixture } from './journalFixture.mjs';
import { startNoxService } from './noxService.mjs';

const RUNS = 9;
const median = (samples) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)];
const bytes = (requests) => requests.reduce((sum, request) => sum + Buffer.byteLength(JSON.stringify({ request })), 0);

const service = await startNoxService([]);
const server = await createServer({ root: new URL('..', import.meta.url).pathname, logLevel: 'error', server: { middlewareMode: true, hmr: false } });
try {
  const { signUp, testDevice } = await server.ssrLoadModule('/src/sync/testDevice.ts');
  const email = `bench-${Date.now()}@example.org`;
  const token = await signUp(service.url, email);
  const device = testDevice({ serviceUrl: () => service.url, token, email, name: 'bench' });
  const journal = journalFixture({ sessions: 20, raidsPerSession: 1000 });
  const write = () => device.stores.set('nox-journal-v1', JSON.stringify({ state: journal, version: 1 }));
  write();

  let start = performance.now();
  await device.engine.run();
  const first = performance.now() - start;
  const firstCount = device.requests.reduce((sum, request) => sum + request.mutations.length, 0);
  console.log(`first upload: ${firstCount} mutations in ${first.toFixed(0)} ms (${((firstCount * 1000) / first).toFixed(0)} mutations/s)`);

  const times = [];
  const sent = [];
  for (let run = 0; run < RUNS; run += 1) {
    journal.history[run % 20].raids[run * 7].pmcKills += 1;
    write();
    device.requests.length = 0;
    start = performance.now();
    await device.engine.run();
    times.push(performance.now() - start);
    sent.push(bytes(device.requests));
  }
  console.log(`one raid changed in 20 × 1 000: median ${median(times).toFixed(1)} ms (target < 100), ${median(sent)} bytes sent (target < 16384)`);

  const drains = [];
  for (let run = 0; run < 3; run += 1) {
    for (let index = 0; index < 1000; index += 1) journal.history[index % 20].raids[(index * 13 + run) % 1000].aiKills += 1;
    write();
    start = performance.now();
    await device.engine.run();
    drains.push(performance.now() - start);
  }
  console.log(`1 000 queued mutations drained: median ${((1000 * 1000) / median(drains)).toFixed(0)} mutations/s`);
} finally {
  await server.close();
  service.close();
}
