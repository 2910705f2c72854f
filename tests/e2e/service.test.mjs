// The desktop app against the knowledge service started the way `./x run` starts it: the
// interface learns the service's address from the core and the health indicator turns ready.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { cachedFingerprints } from './fingerprintCache.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const serviceBinary = process.env.NOX_SERVICE_BINARY;

async function startService(home) {
  const urlFile = path.join(home.root, 'service-url');
  const child = spawn(
    serviceBinary,
    ['serve', '--listen', '127.0.0.1:0', '--data', path.join(home.root, 'sample-world.db'), '--url-file', urlFile,
      '--access-log', path.join(home.root, 'access.log')],
    { stdio: 'ignore' },
  );
  // Making the sample world takes a few seconds on a busy machine.
  for (let i = 0; i < 1200 && !existsSync(urlFile); i += 1) await sleep(100);
  return { child, url: readFileSync(urlFile, 'utf8').trim() };
}

describe('app with the knowledge service', () => {
  let home;
  let service;
  let driver;
  let session;

  before(async () => {
    home = makeAppHome();
    service = await startService(home);
    home.env.NOX_API_URL = `${service.url}/`;
    home.env.NOX_GAMEDATA_ORIGINS = `${service.url}/community ${service.url}/community/images`;
    driver = await Driver.start(home.env);
    session = await driver.newSession();
    await session.switchTo(await session.handleOf('index.html'));
  });

  after(async () => {
    await session?.end();
    driver?.stop();
    service?.child.kill('SIGTERM');
    home?.remove();
  });

  test('the page learns the address from the core, trailing slash removed', async () => {
    const runtime = await session.run(() => ({ ...window.__NOX_RUNTIME__ }));
    assert.equal(runtime.apiUrl, service.url);
    assert.equal(runtime.gamedataImagesUrl, `${service.url}/community/images`);
  });

  test('pictures of the service load under the page policy', async () => {
    const size = await session.run(
      (url) =>
        new Promise((resolve) => {
          const image = new Image();
          image.onload = () => resolve(image.naturalWidth);
          image.onerror = () => resolve(0);
          image.src = url;
        }),
      `${service.url}/community/images/unknown-item-icon.webp`,
    );
    assert.equal(size, 64);
  });

  test('the item catalogue is fingerprinted in the background and icons give their pixels', async () => {
    // The cache is kept in the page's IndexedDB, one entry for the game-data language.
    const { items } = await session.waitFor(cachedFingerprints, 90000);
    const cached = { count: items.length, first: items[0] };
    assert.ok(cached.count >= 100, JSON.stringify(cached));
    assert.match(cached.first.hash, /^[0-9a-f]{1,16}$/);
    // Without the service's hashes the page fingerprints icons itself: their pixels must be
    // readable from the app's origin.
    const pixels = await session.run(
      (url) =>
        new Promise((resolve) => {
          const image = new Image();
          image.crossOrigin = 'anonymous';
          image.onload = () => {
            const canvas = document.createElement('canvas');
            canvas.width = image.naturalWidth;
            canvas.height = image.naturalHeight;
            const context = canvas.getContext('2d');
            context.drawImage(image, 0, 0);
            try {
              resolve(context.getImageData(0, 0, canvas.width, canvas.height).data.some((value) => value > 0));
            } catch (error) {
              resolve(String(error));
            }
          };
          image.onerror = () => resolve('not loaded');
          image.src = url;
        }),
      cached.first.iconUrl,
    );
    assert.equal(pixels, true);
  });

  test('the health indicator turns ready', async () => {
    await session.waitFor(
      () => document.querySelector('[data-testid="health-indicator"]')?.classList.contains('state-ready'),
      90000,
    );
    // The access log is written out when the service stops.
    const stopped = new Promise((resolve) => service.child.once('exit', resolve));
    service.child.kill('SIGTERM');
    assert.equal(await stopped, 0);
    const log = readFileSync(path.join(home.root, 'access.log'), 'utf8');
    assert.match(log, /"path":"\/ready","request_id":"[0-9a-f-]{36}","status":200/);
    assert.match(log, /"path":"\/v1\/knowledge\/quests\/graph\?lang=en&mode=regular","request_id":"[^"]+","status":200/);
  });
});
