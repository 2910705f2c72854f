// The overlay's loot analysis and map window as a player meets them: a generated loot screen (a
// searched container and the inventory, drawn from the sample world of the project's own service)
// fills a private X display without a compositing manager, the scan hotkey goes through XTEST, and
// the display itself is read back: priced boxes over the items' cells, the game everywhere else,
// a tooltip under the pointer, a candidate chosen in it, and a ping on the map window.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, statSync, symlinkSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startNoxService } from '../../interface/e2e/noxService.mjs';
import { showAsDesktop, startDisplay, until as untilAfter } from './display.mjs';
import { writeLootScreen } from './loot_screen.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const until = (check, what, timeoutMs = 30000) => untilAfter(check, what, timeoutMs, 200);

const WIDTH = 1920;
const HEIGHT = 1080;
// The app's own window is moved to this corner, off the loot screen.
const APP_CORNER = { x: 1900, y: 1060 };

describe('overlay loot analysis and map window', () => {
  let display;
  let service;
  let home;
  let driver;
  let session;
  let main;
  let overlay;
  let screen;
  const folder = mkdtempSync(path.join(tmpdir(), 'nox-e2e-loot-'));
  // Where screenshots for a person to look at go, when asked for.
  const shots = process.env.NOX_E2E_SCREENSHOTS;

  const x = (program, args, options = {}) => {
    const run = spawnSync(program, args, { env: home.env, timeout: 20000, maxBuffer: 64 << 20, ...options });
    if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
    return run.stdout;
  };
  // The whole display as RGBA bytes.
  const grab = () => x('import', ['-window', 'root', '-depth', '8', 'rgba:-']);
  const pixelAt = (bytes, px, py) => bytes.subarray((py * WIDTH + px) * 4, (py * WIDTH + px) * 4 + 3).toString('hex');
  const shoot = (name) => shots && x('import', ['-window', 'root', path.join(shots, `${name}.png`)]);
  const inOverlay = async (run, ...args) => {
    await session.switchTo(overlay);
    return session.run(run, ...args);
  };
  // The overlay in each interface language, as the main page would switch it; Russian last.
  const shootInEachLanguage = async (name) => {
    for (const locale of ['en', 'zh', 'ru']) {
      await inOverlay((chosen) => {
        localStorage.setItem('nox-overlay-locale-v1', chosen);
        window.dispatchEvent(new StorageEvent('storage'));
        return true;
      }, locale);
      await sleep(600);
      shoot(`${name}-${locale}`);
    }
  };

  before(async () => {
    if (shots) mkdirSync(shots, { recursive: true });
    service = await startNoxService(['app://localhost']);
    screen = await writeLootScreen(service.url, path.join(folder, 'loot.png'), WIDTH, HEIGHT);
    display = await startDisplay({ width: WIDTH, height: HEIGHT });
    home = makeAppHome();
    Object.assign(home.env, {
      DISPLAY: display.display,
      NOX_API_URL: service.url,
      NOX_GAMEDATA_ORIGINS: `${service.url}/community ${service.url}/community/images`,
    });
    // The loot screen as the desktop picture, where the game would show it.
    await showAsDesktop(home.env, path.join(folder, 'loot.png'), WIDTH, HEIGHT);
    driver = await Driver.start(home.env);
    session = await driver.newSession();
    main = await session.handleOf('index.html', 180000);
    await session.switchTo(main);
    await session.waitFor(() => typeof window.nox === 'object', 120000);
    const appWindow = x('xdotool', ['search', '--name', 'Рейдмейт'], { encoding: 'utf8' }).trim().split('\n')[0];
    x('xdotool', ['windowmove', appWindow, String(APP_CORNER.x), String(APP_CORNER.y)]);
    await sleep(500);
  });

  after(async () => {
    await session?.end();
    driver?.stop();
    display?.server.kill();
    service?.close();
    home?.remove();
    rmSync(folder, { recursive: true, force: true });
  });

  test('the scan hotkey draws priced boxes on the items\' cells and leaves the game in sight elsewhere', async () => {
    x('xdotool', ['mousemove', '960', '5']);
    x('xdotool', ['key', '--clearmodifiers', 'ctrl+shift+y']);
    overlay = await session.handleOf('overlay.html', 120000);
    await session.switchTo(overlay);
    await session.waitFor(() => document.querySelector('.loot-box') && !document.querySelector('.loot-progress'), 120000);
    const page = await inOverlay(() => ({
      boxes: [...document.querySelectorAll('.loot-box')].map((box) => {
        const { left, top, right, bottom } = box.getBoundingClientRect();
        const label = box.querySelector('.loot-price')?.getBoundingClientRect();
        const priceAt = label && { left: label.left, top: label.top, right: label.right, bottom: label.bottom };
        return { left, top, right, bottom, price: box.querySelector('.loot-price')?.textContent ?? '', priceAt };
      }),
      // Panels and labels whole; boxes and free-cell markers by their 2-pixel borders only.
      drawn: [
        ...[...document.querySelectorAll('.panel, .loot-price, .loot-worth')].map((element) => [element.getBoundingClientRect()]),
        ...[...document.querySelectorAll('.loot-box, .loot-empty')].map((element) => {
          const { left, top, right, bottom } = element.getBoundingClientRect();
          return [
            { left, top, right, bottom: top + 2 },
            { left, top: bottom - 2, right, bottom },
            { left, top, right: left + 2, bottom },
            { left: right - 2, top, right, bottom },
          ];
        }),
      ].flat().map(({ left, top, right, bottom }) => ({ left, top, right, bottom })),
      hint: document.querySelector('.overlay-hint')?.textContent ?? '',
      frameRoads: performance.getEntriesByName('frame-file-read').map((mark) => mark.detail),
    }));
    assert.match(page.hint, /^\d+ (предметов|items|件物品)/);
    // The frames were read from their files by the web process's extension, not through the custom scheme.
    assert.ok(page.frameRoads.length >= 1, 'frames were read');
    assert.deepEqual([...new Set(page.frameRoads)], ['file']);
    for (const item of screen.named) {
      const box = page.boxes.find((b) => Math.abs(b.left - item.left) <= 3 && Math.abs(b.top - item.top) <= 3 && Math.abs(b.right - item.right) <= 3 && Math.abs(b.bottom - item.bottom) <= 3);
      assert.ok(box, `a box on ${item.itemId} at ${item.left},${item.top}`);
      assert.match(box.price, /^₽ \d[\d\s\u00a0,]*$/);
    }

    // The display: the boxes' borders are drawn over the items, the game's pixels everywhere the
    // page paints nothing.
    // The window's shape follows the page's report of what it paints, a moment after the paint.
    // Each box's price is looked for where the page drew it (a border may share the game's colour).
    const labels = screen.named.map((item) => {
      const box = page.boxes.find((b) => Math.abs(b.left - item.left) <= 3 && Math.abs(b.top - item.top) <= 3);
      const points = [];
      for (let py = Math.ceil(box.priceAt.top); py < box.priceAt.bottom; py += 2)
        for (let px = Math.ceil(box.priceAt.left); px < box.priceAt.right; px += 2) points.push([px, py]);
      return { itemId: item.itemId, points };
    });
    const labelShown = (picture, { points }) => points.some(([px, py]) => pixelAt(picture, px, py) !== pixelAt(screen.pixels, px, py));
    let shown = grab();
    for (const deadline = Date.now() + 20000; !labels.every((label) => labelShown(shown, label)) && Date.now() < deadline; shown = grab()) await sleep(250);
    for (const label of labels) assert.ok(labelShown(shown, label), `the price on ${label.itemId} is on the display`);
    const margin = 3;
    const drawnAt = (px, py) => page.drawn.some((r) => px >= r.left - margin && px < r.right + margin && py >= r.top - margin && py < r.bottom + margin);
    let compared = 0;
    const differing = [];
    for (let py = 5; py < HEIGHT; py += 23) {
      for (let px = 5; px < WIDTH; px += 29) {
        if (drawnAt(px, py) || (px >= APP_CORNER.x - margin && py >= APP_CORNER.y - margin)) continue;
        compared += 1;
        if (pixelAt(shown, px, py) !== pixelAt(screen.pixels, px, py)) differing.push(`${px},${py}`);
      }
    }
    assert.ok(compared > 1000, `${compared} points outside the drawn parts`);
    assert.deepEqual(differing.slice(0, 10), [], 'outside the drawn parts, inside the boxes too, the display shows the game');
    const insideBoxes = screen.named.filter((item) => !drawnAt(Math.round((item.left + item.right) / 2), Math.round((item.top + item.bottom) / 2) - 4));
    assert.ok(insideBoxes.length > 0, 'some box middles are left to the game');
    for (const item of insideBoxes) {
      const [cx, cy] = [Math.round((item.left + item.right) / 2), Math.round((item.top + item.bottom) / 2) - 4];
      assert.equal(pixelAt(shown, cx, cy), pixelAt(screen.pixels, cx, cy), `the item under the box on ${item.itemId} shows`);
    }
    shoot('loot-ru');
  });

  test('the page reads the core\'s frames from the capture folder and nothing else', async () => {
    const captures = path.join(home.env.XDG_CACHE_HOME, 'com.nox.raidmate', 'overlay');
    const secret = path.join(folder, 'secret.png');
    writeFileSync(secret, 'not for the page');
    symlinkSync(secret, path.join(captures, 'inventory-burst-7.png'));
    const answers = await inOverlay((names) => names.map((name) => {
      try {
        return `${window.noxFrames.read(name).byteLength} bytes`;
      } catch (error) {
        return `refused: ${error}`;
      }
    }), ['inventory-burst-0.png', '../x', secret, `../overlay/inventory-burst-0.png`, 'inventory-burst-7.png', 'state.sqlite']);
    assert.equal(answers[0], `${statSync(path.join(captures, 'inventory-burst-0.png')).size} bytes`);
    for (const answer of answers.slice(1)) assert.match(answer, /^refused: .*noxFrames\.read/);
  });

  test('the pointer on a box shows its tooltip; a candidate chosen in a pinned tooltip is learned', async () => {
    const item = screen.named[0];
    x('xdotool', ['mousemove', String(Math.round((item.left + item.right) / 2)), String(Math.round((item.top + item.bottom) / 2))]);
    await session.switchTo(overlay);
    const text = await session.waitFor(() => document.querySelector('.loot-tooltip')?.textContent, 30000);
    assert.match(text, /БАРАХОЛКА/);
    assert.match(text, /NOX LIVE/);
    await shootInEachLanguage('tooltip');

    const box = screen.unnamed;
    x('xdotool', ['mousemove', String(Math.round((box.left + box.right) / 2)), String(Math.round((box.top + box.bottom) / 2))]);
    await session.switchTo(overlay);
    const button = await session.waitFor(() => {
      const pinned = document.querySelector('.loot-tooltip.pinned .loot-candidates button');
      if (!pinned) return null;
      const { left, top, width, height } = pinned.getBoundingClientRect();
      return { x: Math.round(left + width / 2), y: Math.round(top + height / 2) };
    }, 30000);
    x('xdotool', ['mousemove', String(button.x), String(button.y)]);
    // The overlay takes the pointer's input once it rests on the pinned tooltip, a moment after
    // the pointer arrived: a click before that goes to the game, so it is given again until the
    // overlay's page has it.
    const pressed = () => inOverlay(() => {
      if (!window.__presses) {
        window.__presses = { n: 0 };
        window.addEventListener('mousedown', () => { window.__presses.n += 1; }, true);
      }
      return window.__presses.n;
    });
    const pressesBefore = await pressed();
    await until(async () => {
      x('xdotool', ['click', '1']);
      return until(async () => (await pressed()) > pressesBefore, 'the click in the overlay', 2000).catch(() => false);
    }, 'the overlay to take the click');
    await session.switchTo(overlay);
    const learned = await session.waitFor(() => {
      const table = JSON.parse(localStorage.getItem('nox-inventory-learning-v1') ?? 'null');
      return table && Object.values(table.choices).length > 0 && Object.values(table.choices);
    });
    assert.equal(learned.length, 1);
    assert.equal(learned[0].confirmations, 1);
    // Away from the tooltip and its box, the game has the mouse again.
    x('xdotool', ['mousemove', '960', '1070']);
    await session.waitFor(() => !document.querySelector('.loot-tooltip'));
  });

  test('the map window shows the map and a squad ping', async () => {
    await session.switchTo(main);
    await session.run(() => window.__NOX_IPC__.invoke('desktop_overlay_show_mode', { mode: 'map' }));
    await session.switchTo(overlay);
    await session.waitFor(() => {
      const image = document.querySelector('.map-window img');
      return image?.complete && image.naturalWidth > 0;
    }, 60000);
    await session.switchTo(main);
    await session.run(
      (sentAt) =>
        window.__NOX_IPC__.emit('nox://squad-overlay-state', {
          connected: true,
          lobbyId: 'L-7',
          members: [],
          pings: [{ map: 'Customs', x: 50, y: 50, ping_type: 'enemy', label: 'Overlay test', member_name: 'Bob', sent_at: sentAt }],
          routes: [],
        }),
      Math.floor(Date.now() / 1000),
    );
    await session.switchTo(overlay);
    const ping = await session.waitFor(() => {
      const marker = document.querySelector('.map-ping');
      if (!marker) return null;
      const { left, top, width, height } = marker.getBoundingClientRect();
      return { x: Math.round(left + width / 2), y: Math.round(top + height / 2), text: marker.textContent, status: document.querySelector('.map-squad')?.textContent };
    });
    assert.equal(ping.status, 'LIVE · L-7 · 1 ПИНГОВ');
    assert.match(ping.text, /^B/);
    await until(() => pixelAt(grab(), ping.x, ping.y) !== pixelAt(screen.pixels, ping.x, ping.y), 'the ping on the display');
    await shootInEachLanguage('map');
  });
});
