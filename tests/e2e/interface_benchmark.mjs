// Interface start-up figures: the gzipped size of what the main page loads at start (the
// frame with the session, loot and players views), and the time from navigation to the first
// painted frame in the desktop app.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { Driver, makeAppHome } from './webdriver.mjs';

const dist = process.env.NOX_INTERFACE_DIST;

// index.html plus every script, preloaded module and style sheet it names.
function startupBundleBytes() {
  const html = readFileSync(path.join(dist, 'index.html'), 'utf8');
  const assets = [...html.matchAll(/(?:src|href)="\/(assets\/[^"]+\.(?:js|css))"/g)].map((m) => m[1]);
  let total = gzipSync(html).length;
  for (const asset of new Set(assets)) total += gzipSync(readFileSync(path.join(dist, asset))).length;
  return { total, files: new Set(assets).size + 1 };
}

const bundle = startupBundleBytes();
console.log(`interface: start-up bundle ${(bundle.total / 1024).toFixed(1)} KiB gzipped in ${bundle.files} files (target < 150 KB)`);

const home = makeAppHome();
const driver = await Driver.start(home.env);
try {
  const session = await driver.newSession();
  await session.handleOf('index.html');
  const samples = [];
  for (let i = 0; i < 5; i += 1) {
    await session.call('POST', '/url', { url: 'app://localhost/index.html' });
    const paint = await session.waitFor(() => {
      const entry = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint')
        ?? performance.getEntriesByType('paint')[0];
      return entry ? entry.startTime : null;
    });
    samples.push(paint);
  }
  samples.sort((a, b) => a - b);
  console.log(`interface: navigation to first paint in the desktop app, median of 5: ${samples[2].toFixed(0)} ms (target < 300 ms)`);
  await session.end();
} finally {
  driver.stop();
  home.remove();
}
