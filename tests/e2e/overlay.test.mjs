// The overlay window and the global hotkeys, driven on a private X display the way a player
// drives them: real key presses through XTEST, the window read back with xwininfo and the screen
// with ImageMagick's import.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { inflateSync } from 'node:zlib';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startDisplay, until } from './display.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const invoke = (cmd, args) =>
  window.__NOX_IPC__.invoke(cmd, args).then(
    (value) => ({ value }),
    (error) => ({ error }),
  );

// Collects the events of the given names into window.__received, emptied on every call; each
// name is listened to once per page.
const record = (names) => {
  window.__received = [];
  window.__listening = window.__listening || new Set();
  const fresh = names.filter((name) => !window.__listening.has(name));
  fresh.forEach((name) => window.__listening.add(name));
  return Promise.all(
    fresh.map((name) => window.__NOX_IPC__.listen(name, (e) => window.__received.push({ event: e.event, payload: e.payload }))),
  ).then(() => true);
};

// Reads a PNG as the core writes it: 8-bit RGB or RGBA, no row filter.
function readPng(file) {
  const bytes = readFileSync(file);
  let offset = 8;
  let width = 0;
  let channels = 4;
  const data = [];
  while (offset < bytes.length) {
    const length = bytes.readUInt32BE(offset);
    const type = bytes.toString('ascii', offset + 4, offset + 8);
    const body = bytes.subarray(offset + 8, offset + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      channels = body[9] === 2 ? 3 : 4;
    }
    if (type === 'IDAT') data.push(body);
    offset += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  return {
    width,
    pixel(x, y) {
      const at = y * (1 + width * channels) + 1 + x * channels;
      return `#${raw.subarray(at, at + 3).toString('hex').toUpperCase()}`;
    },
  };
}

describe('overlay and hotkeys', () => {
  let display;
  let home;
  let driver;
  let session;
  let main;
  let overlay;
  let overlayWindow;
  let compositor;

  const x = (program, args) => {
    const run = spawnSync(program, args, { env: home.env, encoding: 'utf8', timeout: 20000 });
    if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
    return run.stdout;
  };
  const key = (...keys) => x('xdotool', ['key', '--clearmodifiers', ...keys]);
  const mapped = () => /Map State: IsViewable/.test(x('xwininfo', ['-id', overlayWindow]));
  const screenPixel = (px, py) => x('import', ['-window', 'root', '-crop', `1x1+${px}+${py}`, 'txt:-']).match(/#[0-9A-F]{6}/)[0];
  // Which page a real click at a point reaches: the overlay's only where it takes the mouse.
  const clickReaches = async (px, py) => {
    const count = () => {
      if (!window.__clicks) {
        window.__clicks = { n: 0 };
        window.addEventListener('mousedown', () => { window.__clicks.n += 1; }, true);
      }
      return window.__clicks.n;
    };
    const before = {};
    for (const [name, handle] of [['main', main], ['overlay', overlay]]) {
      await session.switchTo(handle);
      before[name] = await session.run(count);
    }
    x('xdotool', ['mousemove', String(px), String(py), 'click', '1']);
    // The click goes to one window; one that reaches neither page leaves this empty at the end.
    const reached = [];
    for (const deadline = Date.now() + 10000; reached.length === 0 && Date.now() < deadline; await sleep(100)) {
      for (const [name, handle] of [['main', main], ['overlay', overlay]]) {
        await session.switchTo(handle);
        if ((await session.run(count)) > before[name]) reached.push(name);
      }
    }
    return reached;
  };
  // Waits until the core has handled every key pressed before and gives the main page's events
  // recorded since `record`: F9 (the squad position hotkey, which changes nothing here) is
  // handled after those keys and reaches the main page.
  const keysHandled = async () => {
    await session.switchTo(main);
    const markers = () => window.__received.filter((e) => e.event === 'nox://squad-position-hotkey').length;
    const seen = await session.run(markers);
    key('F9');
    await session.waitFor((before) => window.__received.filter((e) => e.event === 'nox://squad-position-hotkey').length > before, 30000, seen);
    return session.run(() => window.__received.filter((e) => e.event !== 'nox://squad-position-hotkey'));
  };
  const hotkeyPresses = () => home.diagnostics().filter((entry) => entry.startsWith('overlay_hotkey/')).length;
  const overlayMode = async () => {
    await session.switchTo(overlay);
    return session.run(() => document.querySelector('.overlay-root')?.className ?? null);
  };
  const hideOverlay = async () => {
    await session.switchTo(main);
    await session.run(invoke, 'desktop_overlay_close', {});
    await until(() => !mapped(), 'the overlay to hide');
  };

  before(async () => {
    // A white desktop, so the tests may start a compositing manager and tell the desktop from
    // anything painted over it.
    display = await startDisplay({ white: true });
    home = makeAppHome();
    home.env.DISPLAY = display.display;
    driver = await Driver.start(home.env);
    session = await driver.newSession();
    // Both pages load slowly on a busy machine; the main one first.
    main = await session.handleOf('index.html', 180000);
    await session.switchTo(main);
    await session.waitFor(() => typeof window.nox === 'object', 120000);
    overlayWindow = x('xdotool', ['search', '--name', '^NOX Overlay$']).trim().split('\n')[0];
  });

  after(async () => {
    compositor?.kill();
    await session?.end();
    driver?.stop();
    display?.server.kill();
    home?.remove();
  });

  test('the overlay page loads on the first show and opens in the mode it was shown in', async () => {
    await sleep(3000);
    await assert.rejects(session.handleOf('overlay.html', 0), /no window shows overlay.html/, 'no page while never shown');
    assert.equal(mapped(), false);
    await session.switchTo(main);
    assert.deepEqual(await session.run(invoke, 'desktop_overlay_show_mode', { mode: 'map' }), { value: true });
    await until(mapped, 'the overlay to show');
    overlay = await session.handleOf('overlay.html', 90000);
    // The mode went out before the page listened; the core kept it until the page connected.
    await session.switchTo(overlay);
    await session.waitFor(() => document.querySelector('.overlay-root')?.className === 'overlay-root mode-map', 30000);
    await hideOverlay();
  });

  test('F8 shows the overlay click-through over the monitor in dashboard mode; F8 again hides it', async () => {
    assert.equal(mapped(), false);
    key('F8');
    await until(mapped, 'the overlay to show');
    const geometry = x('xwininfo', ['-id', overlayWindow]);
    assert.match(geometry, /Absolute upper-left X:\s+0\n\s*Absolute upper-left Y:\s+0/);
    assert.match(geometry, /Width: 1920\n\s*Height: 1080/);
    assert.deepEqual(await clickReaches(300, 30), ['main'], 'the bar lets the mouse through');
    assert.equal(await overlayMode(), 'overlay-root mode-dashboard');

    key('F8');
    await until(() => !mapped(), 'the overlay to hide');
    const lines = home.diagnostics();
    assert.ok(lines.includes('overlay_hotkey/pressed'));
    assert.ok(lines.includes('overlay_show/dashboard'));
    assert.ok(lines.includes('overlay_hide/existing window'));
  });

  test('holding F8 toggles once', async () => {
    await session.switchTo(main);
    await session.run(record, ['nox://hotkey', 'nox://squad-position-hotkey']);
    const pressesBefore = hotkeyPresses();
    x('xdotool', ['keydown', 'F8']);
    // What the keyboard's auto-repeat sends while the key stays down.
    x('xdotool', ['keydown', 'F8']);
    x('xdotool', ['keydown', 'F8']);
    await until(mapped, 'the overlay to show');
    x('xdotool', ['keyup', 'F8']);
    await keysHandled();
    assert.equal(hotkeyPresses() - pressesBefore, 1);
    assert.equal(mapped(), true);
    await hideOverlay();
  });

  test('the dashboard shows the figures sent while the overlay was hidden', async () => {
    await session.switchTo(main);
    const snapshot = { elapsedSec: 3725, pmcKd: 1.666, lootValue: 1234567, raidCount: 4, survivalRate: 66.6, active: true };
    assert.deepEqual(await session.run(invoke, 'desktop_update_overlay', { snapshot }), { value: null });
    await sleep(500);
    assert.equal(mapped(), false, 'figures do not show the window');
    key('F8');
    await until(mapped, 'the overlay to show');
    await session.switchTo(overlay);
    const text = await session.waitFor(() => {
      const bar = document.querySelector('.overlay-dashboard')?.textContent ?? '';
      return bar.includes('01:02:05') && bar;
    });
    for (const part of ['● СЕССИЯ АКТИВНА', 'РЕЙДЫ4', 'ВЫЖИВАЕМОСТЬ67%', 'PMC K/D1.67', 'ЛУТ₽ 1\u00a0234\u00a0567']) {
      assert.ok(text.includes(part), `${part} in ${text}`);
    }
    // Without a compositing manager only the bar reaches the screen; the desktop stays in sight.
    assert.equal(screenPixel(1800, 1000), '#FFFFFF');
    await hideOverlay();
  });

  test('an overlay page that connects after the figures went out still shows the stored session', async () => {
    // A finished session as a restart finds it: stored, then read by a freshly loaded main page.
    const raid = (id, result, pmcKills) => ({
      id, map: 'Таможня', startedAt: '2026-01-01T10:10:00.000Z', durationSec: 900, result, pmcKills, aiKills: 1,
      experience: 1000, lootValue: 250000, dataQuality: 'confirmed',
    });
    const journal = {
      state: {
        activeSession: null,
        encounters: [],
        history: [{
          id: 'stored-session', startedAt: '2026-01-01T10:00:00.000Z', endedAt: '2026-01-01T11:00:00.000Z',
          profileStart: { capturedAt: '2026-01-01T10:00:00.000Z', kd: 0, pmcKills: 0, deaths: 0, survivalRate: 0, level: 0, prestige: 0 },
          profileStartQuality: 'unknown',
          raids: [raid('r1', 'survived', 2), raid('r2', 'killed', 1), raid('r3', 'survived', 0)],
        }],
      },
      version: 1,
    };
    const reload = async (handle, selector) => {
      await session.switchTo(handle);
      await session.run(() => {
        window.__beforeReload = true;
        setTimeout(() => location.reload(), 0);
      });
      await session.waitFor((shown) => !window.__beforeReload && document.querySelector(shown) !== null, 120000, selector);
    };
    await session.switchTo(main);
    assert.deepEqual(await session.run(invoke, 'storage_set', { key: 'nox-journal-v1', value: JSON.stringify(journal) }), { value: null });
    await reload(main, '.app-frame');
    // As at start-up, the overlay page starts listening only after the main page sent its figures.
    await sleep(1500);
    await reload(overlay, '.overlay-dashboard');
    const text = await session.waitFor(() => {
      const bar = document.querySelector('.overlay-dashboard')?.textContent ?? '';
      return bar.includes('СЕССИЯ ЗАВЕРШЕНА') && bar;
    }, 30000);
    for (const part of ['01:00:00', 'РЕЙДЫ3', 'ВЫЖИВАЕМОСТЬ67%', 'PMC K/D3.00', 'ЛУТ₽ 750\u00a0000']) {
      assert.ok(text.includes(part), `${part} in ${text}`);
    }
  });

  test('CTRL+ALT+M sends "market" to the main page', async () => {
    await session.switchTo(main);
    await session.run(record, ['nox://hotkey']);
    key('ctrl+alt+m');
    const got = await session.waitFor(() => window.__received.length > 0 && window.__received);
    assert.deepEqual(got, [{ event: 'nox://hotkey', payload: 'market' }]);
  });

  test('the map mode takes the mouse; a burst scan captures the monitor without the overlay', async () => {
    await session.switchTo(main);
    assert.deepEqual(await session.run(invoke, 'desktop_overlay_show_mode', { mode: 'map' }), { value: true });
    await until(mapped, 'the overlay to show');
    assert.equal(await overlayMode(), 'overlay-root mode-map');
    // Without a compositing manager the window is cut to what the page paints: the map window
    // takes the mouse and shows, the desktop beside it stays in sight and in reach.
    await until(() => screenPixel(700, 500) !== '#FFFFFF', 'the map window to paint');
    assert.deepEqual(await clickReaches(700, 500), ['overlay']);
    assert.equal(screenPixel(1800, 1000), '#FFFFFF');
    assert.ok(!(await clickReaches(1800, 1000)).includes('overlay'), 'the desktop beside the map window gets the click');

    await session.switchTo(overlay);
    await session.run(record, ['nox://overlay-inventory-burst']);
    await session.switchTo(main);
    assert.deepEqual(await session.run(invoke, 'desktop_overlay_inventory_scan_burst', {}), { value: null });
    const folder = path.join(home.root, 'cache', 'com.nox.raidmate', 'overlay');
    for (const index of [0, 1, 2]) {
      const frame = readPng(path.join(folder, `inventory-burst-${index}.png`));
      assert.equal(frame.width, 1920);
      assert.equal(frame.pixel(1800, 1000), '#FFFFFF', `frame ${index} shows the desktop`);
    }
    await session.switchTo(overlay);
    const [event] = await session.waitFor(() => window.__received.length > 0 && window.__received);
    assert.deepEqual(
      event.payload.map((frame) => [path.basename(frame.path), frame.x, frame.y, frame.width, frame.height, frame.scaleFactor]),
      [0, 1, 2].map((i) => [`inventory-burst-${i}.png`, 0, 0, 1920, 1080, 1]),
    );
    assert.equal(await overlayMode(), 'overlay-root mode-inventory');
    assert.equal(mapped(), true);
    assert.deepEqual(await clickReaches(700, 500), ['main'], 'shown click-through after the scan');
    await hideOverlay();
  });

  test('a binding changed in the settings card works at once and the old one no longer does', async () => {
    await session.switchTo(main);
    await session.run(() => {
      document.querySelector('[data-view="settings"]').click();
      return true;
    });
    // The field records once the player asks for it.
    await session.waitFor(() => {
      document.querySelector('button[data-record="market"]')?.click();
      return document.activeElement === document.querySelector('input[data-action="market"][data-recording]');
    });
    await session.call('POST', '/actions', {
      actions: [
        {
          type: 'key',
          id: 'keyboard',
          actions: [
            { type: 'keyDown', value: '\uE009' },
            { type: 'keyDown', value: '\uE00A' },
            { type: 'keyDown', value: 'j' },
            { type: 'keyUp', value: 'j' },
            { type: 'keyUp', value: '\uE00A' },
            { type: 'keyUp', value: '\uE009' },
          ],
        },
      ],
    });
    await session.waitFor(() => document.querySelector('input[data-action="market"]').value === 'CTRL+ALT+J');
    // The old shortcut is no longer grabbed, so it reaches the focused window: a still focused
    // field would take it as the next binding.
    await session.run(() => {
      document.activeElement.blur();
      return true;
    });
    await session.run(record, ['nox://hotkey', 'nox://squad-position-hotkey']);
    key('ctrl+alt+m');
    key('ctrl+alt+j');
    assert.deepEqual(await keysHandled(), [{ event: 'nox://hotkey', payload: 'market' }]);
  });

  test('a hotkey field records only after Change, refuses Ctrl+A, keeps the numpad, and resets to defaults', async () => {
    await session.switchTo(main);
    // The market hotkey opens the market view.
    await session.waitFor(() => {
      document.querySelector('[data-view="settings"]').click();
      return document.querySelector('input[data-action="market"]') !== null;
    });
    const field = () => session.run(() => document.querySelector('input[data-action="market"]').value);
    const before = await field();
    // Selecting the field's text is not a new binding.
    await session.run(() => {
      document.querySelector('input[data-action="market"]').focus();
      return true;
    });
    key('ctrl+a');
    await sleep(800);
    assert.equal(await field(), before);

    await session.run(() => {
      document.querySelector('button[data-record="market"]').click();
      return true;
    });
    await session.waitFor(() => document.activeElement === document.querySelector('input[data-action="market"][data-recording]'));
    key('ctrl+a');
    await session.waitFor(() => document.querySelector('.toast')?.textContent.includes('Ctrl+A'));
    await session.waitFor(() => document.querySelector('input[data-action="market"][data-recording]') === null);
    assert.equal(await field(), before);

    await session.run(() => {
      document.querySelector('button[data-record="market"]').click();
      return true;
    });
    await session.waitFor(() => document.querySelector('input[data-action="market"][data-recording]') !== null);
    key('ctrl+alt+KP_1');
    await session.waitFor(() => document.querySelector('input[data-action="market"]').value === 'CTRL+ALT+NUMPAD1');
    await session.run(() => {
      document.activeElement.blur();
      return true;
    });
    await session.run(record, ['nox://hotkey']);
    key('ctrl+alt+KP_1');
    const got = await session.waitFor(() => window.__received.length > 0 && window.__received);
    assert.deepEqual(got, [{ event: 'nox://hotkey', payload: 'market' }]);

    await session.waitFor(() => {
      document.querySelector('[data-view="settings"]').click();
      const reset = document.querySelector('button[data-hotkeys-reset]');
      reset?.click();
      return reset !== null;
    });
    await session.waitFor(() => document.querySelector('input[data-action="market"]').value === 'CTRL+ALT+M');
  });

  test('with a compositing manager the desktop shows through the overlay', async () => {
    compositor = spawn('xcompmgr', [], { env: home.env, stdio: 'ignore' });
    await sleep(1500);
    const desktop = screenPixel(1800, 1000);
    await session.switchTo(main);
    assert.deepEqual(await session.run(invoke, 'desktop_overlay_show_mode', { mode: 'map' }), { value: true });
    await until(mapped, 'the overlay to show');
    await sleep(1500);
    assert.equal(screenPixel(1800, 1000), desktop);
    await hideOverlay();
  });
});
