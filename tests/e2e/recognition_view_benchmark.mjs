// Item recognition in the desktop app against the project's own service: the cold fingerprint
// build of the sample world's catalogue (the page's own background build into its cache, in items
// per second), then a generated 2560×1440 stash frame recognised in the page's recognition worker
// (the bundle's worker, sent the catalogue once, the frame's pixels moved there and back as the
// page's recognition client does), the median time inside the worker and the round trip beside
// one plain luminance pass over the same pixels in the same web view.
import { spawn, spawnSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { cachedFingerprints } from './fingerprintCache.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const RUNS = 9;
// The page starts its catalogue build this long after it shows.
const PRELOAD_DELAY_MS = 1200;
const interfaceDir = path.resolve(import.meta.dirname, '../../interface');
const median = (samples) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)];

async function startService() {
  const folder = mkdtempSync(path.join(tmpdir(), 'nox-bench-recognition-'));
  const urlFile = path.join(folder, 'url');
  const child = spawn(process.env.NOX_SERVICE_BINARY, ['serve', '--listen', '127.0.0.1:0', '--data', path.join(folder, 'world.db'),
    '--url-file', urlFile, '--access-log', 'off', '--allow-origin', 'app://localhost'], { stdio: 'ignore' });
  for (let waited = 0; waited < 120000; waited += 100) {
    const url = existsSync(urlFile) ? readFileSync(urlFile, 'utf8').trim() : '';
    if (url) return { url, stop: () => { child.kill('SIGTERM'); rmSync(folder, { recursive: true, force: true }); } };
    await sleep(100);
  }
  child.kill('SIGTERM');
  throw new Error('nox-service did not start');
}

/** A generated 2560×1440 stash frame of the service's sample world as a PNG data URL. */
async function stashFrameUrl(serviceUrl) {
  const { createServer } = await import(pathToFileURL(path.join(interfaceDir, 'node_modules/vite/dist/node/index.js')).href);
  const server = await createServer({ root: interfaceDir, logLevel: 'error', server: { middlewareMode: true, hmr: false } });
  try {
    const world = await server.ssrLoadModule('/src/recognition/sampleWorld.ts');
    const { generateStashFrame } = await server.ssrLoadModule('/src/recognition/stashFrameGenerator.ts');
    const icons = await world.loadIcons(await world.loadServiceCatalog(serviceUrl));
    const frame = generateStashFrame(icons, { screenWidth: 2560, screenHeight: 1440, seed: 1 });
    const png = spawnSync('convert', ['-size', '2560x1440', '-depth', '8', 'rgba:-', 'png:-'], { input: Buffer.from(frame.picture.data.buffer), maxBuffer: 1 << 28 });
    if (png.status !== 0) throw new Error(`convert: ${png.stderr}`);
    return `data:image/png;base64,${png.stdout.toString('base64')}`;
  } finally {
    await server.close();
  }
}

/** In the page: the frame recognised `runs` times in a worker of the bundle with the cached catalogue, and as many plain luminance passes. */
async function recognizeInWorker(dataUrl, workerUrl, stored, runs) {
  const image = new Image();
  image.src = dataUrl;
  await image.decode();
  const canvas = document.createElement('canvas');
  canvas.width = image.naturalWidth;
  canvas.height = image.naturalHeight;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.drawImage(image, 0, 0);
  const { width, height, data } = context.getImageData(0, 0, canvas.width, canvas.height);
  const hash = (text) => (typeof text === 'string' ? BigInt(`0x${text}`) : undefined);
  const catalog = stored.map((item) => ({ ...item, hash: hash(item.hash), averageHash: hash(item.averageHash), centerHash: hash(item.centerHash) }));
  const worker = new Worker(workerUrl, { type: 'module' });
  const ask = (request, transfer) =>
    new Promise((resolve, reject) => {
      worker.onmessage = (event) => resolve(event.data);
      worker.onerror = (event) => reject(new Error(event.message));
      worker.postMessage(request, transfer);
    });
  const picture = { width, height, data };
  const inWorker = [];
  const roundTrips = [];
  let regions = 0;
  let matched = 0;
  for (let run = 0; run <= runs; run += 1) {
    const start = performance.now();
    // The first request carries the catalogue and a copy of the frame; later ones lend the pixels.
    const reply = await ask({ id: run, image: picture, threshold: 72, learned: {}, ...(run === 0 ? { catalog } : {}) }, run === 0 ? [] : [picture.data.buffer]);
    const roundTrip = performance.now() - start;
    if (run > 0) picture.data = reply.pixels;
    if ('error' in reply) throw new Error(reply.error);
    if (!reply.result) throw new Error('no grid found');
    regions = reply.result.regions.length;
    matched = reply.result.regions.filter((region) => region.status === 'matched').length;
    // The first request also carries the catalogue.
    if (run === 0) continue;
    inWorker.push(reply.result.timing.totalMs);
    roundTrips.push(roundTrip);
  }
  worker.terminate();
  const passes = [];
  for (let run = 0; run < runs; run += 1) {
    const start = performance.now();
    const luminance = new Float32Array(width * height);
    const pixels = picture.data;
    for (let i = 0, o = 0; i < luminance.length; i += 1, o += 4) luminance[i] = 0.2126 * pixels[o] + 0.7152 * pixels[o + 1] + 0.0722 * pixels[o + 2];
    passes.push(performance.now() - start);
  }
  return { inWorker, roundTrips, passes, regions, matched, catalog: catalog.length };
}

const dist = process.env.NOX_INTERFACE_DIST ?? path.join(interfaceDir, 'dist');
const workerFile = readdirSync(path.join(dist, 'assets')).find((name) => /^recognitionWorker-.*\.js$/.test(name));
if (!workerFile) throw new Error(`no recognition worker in ${dist}/assets`);

const service = await startService();
const home = makeAppHome();
Object.assign(home.env, { NOX_API_URL: service.url, NOX_GAMEDATA_ORIGINS: `${service.url}/community ${service.url}/community/images` });
let driver;
try {
  const frameUrl = await stashFrameUrl(service.url);
  driver = await Driver.start(home.env);
  const session = await driver.newSession();
  const main = await session.handleOf('index.html');
  await session.switchTo(main);
  const built = await session.waitFor(cachedFingerprints, 180000);
  const buildSeconds = Math.max(0.001, (built.at - PRELOAD_DELAY_MS) / 1000);
  console.log(
    `recognition: cold fingerprint build of the sample world's ${built.items.length} items in the desktop app (from the page's start, ` +
      `its ${PRELOAD_DELAY_MS} ms delay left out): ${(built.items.length / buildSeconds).toFixed(0)} items/s`,
  );
  const figures = await session.run(recognizeInWorker, frameUrl, `app://localhost/assets/${workerFile}`, built.items, RUNS);
  const worker = median(figures.inWorker);
  const pass = median(figures.passes);
  console.log(
    `recognition: one 2560x1440 frame in the desktop app's recognition worker, ${figures.catalog} fingerprints, ${figures.regions} regions ` +
      `(${figures.matched} matched), median of ${RUNS}: ${worker.toFixed(0)} ms in the worker (target < 50 ms), ` +
      `${median(figures.roundTrips).toFixed(0)} ms from the request to the reply with the pixels back; one plain luminance pass in the web view ` +
      `${pass.toFixed(1)} ms, ratio ${(worker / pass).toFixed(1)}`,
  );
  await session.end();
} finally {
  driver?.stop();
  home.remove();
  service.stop();
}
