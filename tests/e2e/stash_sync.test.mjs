// Stash synchronisation as a player runs it: a generated stash frame fills a private X display,
// the stash-sync hotkey is pressed through XTEST, the pointer rests on three items, the hotkey
// again; the notice counts them and the core holds the stash snapshot.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { showAsDesktop, startDisplay, until as untilAfter } from './display.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const until = (check, what, timeoutMs = 30000) => untilAfter(check, what, timeoutMs, 200);

const interfaceDir = path.resolve(import.meta.dirname, '../../interface');
const WIDTH = 1920;
const HEIGHT = 1080;

/** A stash frame drawn from the sample world of the service at `url`, written as PNG, with its truth. */
async function stashFrame(url, file) {
  const { createServer } = await import(pathToFileURL(path.join(interfaceDir, 'node_modules/vite/dist/node/index.js')).href);
  const server = await createServer({ root: interfaceDir, logLevel: 'error', server: { middlewareMode: true, hmr: false } });
  try {
    const world = await server.ssrLoadModule('/src/recognition/sampleWorld.ts');
    const { generateStashFrame } = await server.ssrLoadModule('/src/recognition/stashFrameGenerator.ts');
    const { recognizePicture } = await server.ssrLoadModule('/src/recognition/recognizer.ts');
    const catalog = await world.loadServiceCatalog(url, 'en', 3000);
    const icons = await world.loadIcons(catalog);
    // A frame whose items the recogniser names in Node, so the test is about the desktop path.
    for (let seed = 1; ; seed += 1) {
      const frame = generateStashFrame(icons, { screenWidth: WIDTH, screenHeight: HEIGHT, seed });
      const result = recognizePicture(frame.picture, catalog);
      const named = frame.items.filter((item) => {
        if (item.covered || item.count !== 1) return false;
        const region = result?.regions.find((r) => r.column === item.column && r.row === item.row && r.width === item.width && r.height === item.height);
        return region?.status === 'matched' && region.candidates[0]?.itemId === item.itemId;
      });
      if (!result || JSON.stringify(result.grid.vertical) !== JSON.stringify(frame.vertical) || named.length < 3) continue;
      const convert = spawnSync('convert', ['-size', `${WIDTH}x${HEIGHT}`, '-depth', '8', 'rgba:-', file], { input: Buffer.from(frame.picture.data.buffer) });
      if (convert.status !== 0) throw new Error(`convert: ${convert.stderr}`);
      const centre = (lines, first, count) => Math.round((lines[first] + lines[first + count]) / 2);
      return named.slice(0, 3).map((item) => ({
        itemId: item.itemId,
        x: centre(frame.vertical, item.column, item.width),
        y: centre(frame.horizontal, item.row, item.height),
      }));
    }
  } finally {
    await server.close();
  }
}

async function startService() {
  const folder = mkdtempSync(path.join(tmpdir(), 'nox-e2e-stash-'));
  const urlFile = path.join(folder, 'url');
  const child = spawn(process.env.NOX_SERVICE_BINARY, ['serve', '--listen', '127.0.0.1:0', '--data', path.join(folder, 'world.db'),
    '--url-file', urlFile, '--access-log', 'off', '--allow-origin', 'app://localhost'], { stdio: 'ignore' });
  const { readFileSync, existsSync } = await import('node:fs');
  const url = await until(() => (existsSync(urlFile) ? readFileSync(urlFile, 'utf8').trim() : ''), 'the service', 120000);
  return { url, stop: () => { child.kill('SIGTERM'); rmSync(folder, { recursive: true, force: true }); } };
}

describe('stash synchronisation in the desktop app', () => {
  let display;
  let service;
  let home;
  let driver;
  let session;
  let items;
  const folder = mkdtempSync(path.join(tmpdir(), 'nox-e2e-frame-'));

  const x = (program, args) => {
    const run = spawnSync(program, args, { env: home.env, encoding: 'utf8', timeout: 20000 });
    if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
    return run.stdout;
  };

  before(async () => {
    service = await startService();
    items = await stashFrame(service.url, path.join(folder, 'stash.png'));
    display = await startDisplay({ width: WIDTH, height: HEIGHT });
    home = makeAppHome();
    Object.assign(home.env, {
      DISPLAY: display.display,
      NOX_API_URL: service.url,
      NOX_GAMEDATA_ORIGINS: `${service.url}/community ${service.url}/community/images`,
    });
    // The stash frame as the desktop picture, where the game would show it.
    await showAsDesktop(home.env, path.join(folder, 'stash.png'), WIDTH, HEIGHT);
    driver = await Driver.start(home.env);
    session = await driver.newSession();
    const main = await session.handleOf('index.html', 180000);
    await session.switchTo(main);
    await session.waitFor(() => typeof window.nox === 'object', 120000);
    // The app's window moves off the stash, to the right half of the screen.
    const appWindow = x('xdotool', ['search', '--name', 'Рейдмейт']).trim().split('\n')[0];
    x('xdotool', ['windowmove', appWindow, '1000', '0', 'windowsize', appWindow, '900', '1000']);
  });

  after(async () => {
    await session?.end();
    driver?.stop();
    display?.server.kill();
    service?.stop();
    home?.remove();
    rmSync(folder, { recursive: true, force: true });
  });

  const notices = () => session.run(() => [...document.querySelectorAll('.toast')].map((toast) => toast.innerText.replace(/\s+/g, ' ').trim()));

  test('the hotkey, three items under the pointer and the hotkey again store the stash', async () => {
    x('xdotool', ['mousemove', '5', '5']);
    // The page follows the hotkey once its start-up is through; a press before that goes unheard,
    // and the start notice shows at once when the press is heard.
    const started = (texts) => texts.some((text) => /^(Stash synchronization|Синхронизация схрона)/.test(text));
    await until(async () => {
      x('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+s']);
      return until(async () => started(await notices()), 'the start notice', 10000).catch(() => false);
    }, 'the page to hear the hotkey', 120000);
    for (const item of items) {
      x('xdotool', ['mousemove', String(item.x), String(item.y)]);
      // Several frames pass while the pointer rests: the first names the item, the rest are duplicates.
      await sleep(3000);
    }
    x('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+s']);
    const done = await until(
      async () => (await notices()).find((text) => /^(Stash synchronized|Схрон синхронизирован)/.test(text)),
      'the result notice',
      60000,
    );
    assert.match(done, /(Items counted|Учтено предметов): 3 /);
    // The frames were read from their files by the web process's extension, not through the custom scheme.
    const roads = await session.run(() => performance.getEntriesByName('frame-file-read').map((mark) => mark.detail));
    assert.ok(roads.length >= 3, `frames were read: ${roads}`);
    assert.deepEqual([...new Set(roads)], ['file']);
    const database = path.join(home.dataFolder, 'nox-state.db');
    const stored = spawnSync('sqlite3', [database, "SELECT container_type, capacity, items_json FROM inventory_snapshots WHERE container_type = 'stash'"], { encoding: 'utf8' });
    assert.equal(stored.status, 0, stored.stderr);
    const [type, capacity] = stored.stdout.trim().split('|');
    assert.equal(type, 'stash');
    assert.equal(capacity, '3');
    const observed = JSON.parse(stored.stdout.trim().split('|').slice(2).join('|'));
    assert.equal(observed.length, 3);
    assert.ok(observed.every((item) => item.container === 'stash' && item.count === 1 && /^[0-9a-f]+:\d+:\d+:/.test(item.key)));
    assert.deepEqual(observed.map((item) => item.itemId).sort(), items.map((item) => item.itemId).sort());
  });
});
