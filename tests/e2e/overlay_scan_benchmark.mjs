// Scan hotkey to priced boxes on the display, at 1920×1080 and 2560×1440: a generated loot screen
// fills a private X display, the hotkey goes through XTEST, and the page's timeline gives the
// parts: the burst (hide, three captures 65 ms apart, written), the frames' loading and decoding,
// the recognition left after the first frame's (which runs during the burst), and the drawing.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { startNoxService } from '../../interface/e2e/noxService.mjs';
import { showAsDesktop, startDisplay, until as untilAfter } from './display.mjs';
import { writeLootScreen } from './loot_screen.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const RUNS = 7;
const TARGETS = { 1080: 300, 1440: 400 };
const until = (check, what, timeoutMs = 30000) => untilAfter(check, what, timeoutMs, 50);
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];

// Installed in the overlay page once: when the burst arrives, and the first painted frame that
// shows the new boxes.
function watchScan() {
  window.__bench = {};
  if (!window.__benchListening) {
    window.__benchListening = true;
    window.__NOX_IPC__.listen('nox://overlay-inventory-burst', () => {
      const bench = window.__bench;
      bench.burstAt = Date.now();
      // The scan's figures are measured just before its boxes go to the page, which may happen
      // before a progress box was ever painted; the frame after that shows them.
      const tick = () => {
        const finished = performance.getEntriesByName('overlay-scan-recognition').length > 0;
        if (finished && !document.querySelector('.loot-progress') && document.querySelector('.loot-box')) requestAnimationFrame(() => (bench.drawnAt = Date.now()));
        else requestAnimationFrame(tick);
      };
      requestAnimationFrame(tick);
    });
  }
  performance.clearMeasures();
  performance.clearMarks('frame-file-read');
  return true;
}

const service = await startNoxService(['app://localhost']);
const folder = mkdtempSync(path.join(tmpdir(), 'nox-bench-loot-'));
try {
  for (const [width, height] of [[1920, 1080], [2560, 1440]]) {
    const file = path.join(folder, `loot-${height}.png`);
    await writeLootScreen(service.url, file, width, height);
    const display = await startDisplay({ width, height });
    const home = makeAppHome();
    Object.assign(home.env, { DISPLAY: display.display, NOX_API_URL: service.url, NOX_GAMEDATA_ORIGINS: `${service.url}/community ${service.url}/community/images` });
    const x = (program, args) => spawnSync(program, args, { env: home.env, encoding: 'utf8', timeout: 20000 }).stdout;
    await showAsDesktop(home.env, file, width, height);
    const driver = await Driver.start(home.env);
    const session = await driver.newSession();
    try {
      const main = await session.handleOf('index.html', 180000);
      await session.switchTo(main);
      await session.waitFor(() => typeof window.nox === 'object', 120000);
      const appWindow = x('xdotool', ['search', '--name', 'Рейдмейт']).trim().split('\n')[0];
      x('xdotool', ['windowmove', appWindow, String(width - 10), String(height - 10)]);
      // The first scan loads the overlay page and the catalogue: not what a player waits for later.
      x('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+y']);
      const overlay = await session.handleOf('overlay.html', 120000);
      await session.switchTo(overlay);
      await session.waitFor(() => document.querySelector('.loot-box') && !document.querySelector('.loot-progress'), 180000);
      const parts = { total: [], burst: [], frames: [], recognition: [], drawing: [], loads: [], zones: [] };
      // How the frames reached the page: read from the file by the web process's extension, or fetched.
      const roads = [];
      for (let run = 0; run < RUNS; run += 1) {
        await session.run(watchScan);
        await sleep(300);
        const pressed = Date.now();
        x('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+y']);
        const bench = await session.waitFor(() => window.__bench.drawnAt && window.__bench, 60000);
        const measure = await session.run(() =>
          Object.fromEntries(['overlay-scan-frames', 'overlay-scan-recognition'].map((name) => [name, performance.getEntriesByName(name)[0]?.duration ?? 0])),
        );
        // Within the frames' part: each frame's load, and each zone recognised (the first frame's while the burst runs).
        const steps = await session.run(() => ({
          loads: performance.getEntriesByName('overlay-frame-load').map((entry) => Math.round(entry.duration)),
          zones: performance.getEntriesByName('overlay-zone-recognition').map((entry) => Math.round(entry.duration)),
          roads: performance.getEntriesByName('frame-file-read').map((mark) => mark.detail),
        }));
        roads.push(...steps.roads);
        parts.loads.push(Math.max(0, ...steps.loads));
        parts.zones.push(Math.max(0, ...steps.zones));
        parts.total.push(bench.drawnAt - pressed);
        parts.burst.push(bench.burstAt - pressed);
        parts.frames.push(measure['overlay-scan-frames']);
        parts.recognition.push(measure['overlay-scan-recognition']);
        parts.drawing.push(bench.drawnAt - bench.burstAt - measure['overlay-scan-frames'] - measure['overlay-scan-recognition']);
      }
      const ms = (values) => `${median(values).toFixed(0)} ms`;
      console.log(
        `overlay scan: ${width}x${height}, median of ${RUNS}: hotkey to priced boxes ${ms(parts.total)} (target < ${TARGETS[height]} ms); ` +
          `burst ${ms(parts.burst)}, frames loaded and decoded ${ms(parts.frames)}, recognition ${ms(parts.recognition)}, drawing ${ms(parts.drawing)} ` +
          `(slowest frame load ${ms(parts.loads)}, slowest zone recognition ${ms(parts.zones)}; ` +
          `frames read from the file ${roads.filter((road) => road === 'file').length} of ${roads.length})`,
      );
    } finally {
      await session.end().catch(() => undefined);
      driver.stop();
      display.server.kill();
      home.remove();
    }
  }
} finally {
  service.close();
  rmSync(folder, { recursive: true, force: true });
}
