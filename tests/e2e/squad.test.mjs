// A squad room between two desktop apps (two private homes) through the project's own service on
// loopback, as two players meet it: Alpha creates the room and copies its invite link, Bravo opens
// the link and joins; Alpha's ALT-click ping shows on Bravo's quest map and in Bravo's overlay map
// window (read back from the display; its texts follow the main window's English), a ping from
// Bravo's overlay in ping mode (clicked through XTEST) reaches Alpha, the host's battle plan
// reaches Bravo, and Bravo leaving empties Alpha's list.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startNoxService } from '../../interface/e2e/noxService.mjs';
import { startDisplay, until as untilAfter } from './display.mjs';
import { Driver, appBinary, makeAppHome } from './webdriver.mjs';

const until = (check, what, timeoutMs = 30000) => untilAfter(check, what, timeoutMs, 200);
const WIDTH = 1920;
const HEIGHT = 1080;
const ELEMENT = 'element-6066-11e4-a52e-4f735466cecf';
const ALT = '\uE00A';

// One player: a private home, its app driven through WebKitWebDriver, on the shared display.
async function player(name, service, display) {
  const home = makeAppHome();
  Object.assign(home.env, { DISPLAY: display, NOX_API_URL: service.url });
  const driver = await Driver.start(home.env);
  const session = await driver.newSession();
  const main = await session.handleOf('index.html', 180000);
  await session.switchTo(main);
  await session.waitFor(() => document.querySelector('.app-frame') !== null, 120000);
  await session.run(() => document.querySelector('.modal.onboarding .icon-button')?.click());
  await session.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'EN-US').click());
  const self = {
    name, home, session, main, overlay: null,
    // Runs `fn` in the main page.
    async page(fn, ...args) {
      await session.switchTo(self.main);
      return session.run(fn, ...args);
    },
    async waitPage(fn, timeoutMs = 30000, ...args) {
      await session.switchTo(self.main);
      return session.waitFor(fn, timeoutMs, ...args);
    },
    async element(css) {
      await session.switchTo(self.main);
      return (await session.call('POST', '/element', { using: 'css selector', value: css }))[ELEMENT];
    },
    // Typed and clicked through WebDriver's input, as the player's keyboard and mouse.
    async type(css, text) {
      const id = await self.element(css);
      await session.call('POST', `/element/${id}/clear`, {});
      await session.call('POST', `/element/${id}/value`, { text });
    },
    async clickButton(text) {
      const css = await self.page((label) => {
        const buttons = [...document.querySelectorAll('button')];
        const index = buttons.findIndex((b) => b.textContent.trim() === label && !b.disabled);
        if (index < 0) return null;
        buttons[index].setAttribute('data-e2e-target', label);
        return `button[data-e2e-target="${label}"]`;
      }, text);
      assert.ok(css, `${name}: an enabled "${text}" button`);
      await session.call('POST', `/element/${await self.element(css)}/click`, {});
    },
    // A click on the quest map at (x, y) percent of it, with ALT held when asked.
    async clickMap(x, y, alt = false) {
      await self.page(() => document.querySelector('[data-testid="route-map"]').scrollIntoView({ block: 'center' }));
      const map = await self.element('[data-testid="route-map"]');
      const box = await session.call('GET', `/element/${map}/rect`);
      const at = { x: Math.round(box.width * (x / 100 - 0.5)), y: Math.round(box.height * (y / 100 - 0.5)) };
      const keys = alt ? [{ type: 'keyDown', value: ALT }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'keyUp', value: ALT }]
        : [{ type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }, { type: 'pause', duration: 0 }];
      await session.call('POST', '/actions', {
        actions: [
          { type: 'key', id: 'keyboard', actions: keys },
          { type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' }, actions: [
            { type: 'pointerMove', duration: 0, origin: { [ELEMENT]: map }, ...at },
            { type: 'pointerDown', button: 0 },
            { type: 'pointerUp', button: 0 },
            { type: 'pause', duration: 0 },
          ] },
        ],
      });
      await session.call('DELETE', '/actions');
    },
    // Each member's line without its quest counts.
    members: () => self.page(() => [...document.querySelectorAll('[data-testid="squad-members"] li')]
      .map((li) => [...li.childNodes].filter((node) => node.nodeType === Node.TEXT_NODE).map((node) => node.textContent).join('').trim())),
    async stop() {
      await session.end();
      driver.stop();
      home.remove();
    },
  };
  return self;
}

describe('squad room between two desktop apps', () => {
  let service;
  let display;
  let alpha;
  let bravo;
  let quest;
  let lobby;
  const shots = process.env.NOX_E2E_SCREENSHOTS;
  const x = (program, args, options = {}) => {
    const run = spawnSync(program, args, { env: { ...process.env, DISPLAY: display.display }, timeout: 20000, maxBuffer: 64 << 20, ...options });
    if (run.status !== 0) throw new Error(`${program} ${args.join(' ')}: ${run.stderr}`);
    return run.stdout;
  };
  const grab = () => x('import', ['-window', 'root', '-depth', '8', 'rgba:-']);
  const pixelAt = (bytes, px, py) => bytes.subarray((py * WIDTH + px) * 4, (py * WIDTH + px) * 4 + 3).toString('hex');
  const inOverlay = async (fn, ...args) => {
    await bravo.session.switchTo(bravo.overlay);
    return bravo.session.run(fn, ...args);
  };
  const waitOverlay = async (fn, timeoutMs = 30000, ...args) => {
    await bravo.session.switchTo(bravo.overlay);
    return bravo.session.waitFor(fn, timeoutMs, ...args);
  };
  const mapPings = (side) => side.page(() => [...document.querySelectorAll('[data-testid="squad-ping"]')].map((p) => ({ title: p.title, text: p.textContent, left: p.style.left, top: p.style.top })));
  // The hub in each language, for a person to look at: the page itself, and the display with
  // the overlay over it.
  const shoot = async (side, name) => {
    if (!shots) return;
    for (const [locale, label] of [['en', 'EN-US'], ['ru', 'RU'], ['zh', '简体中文']]) {
      await side.page((text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text).click(), label);
      await side.page(() => document.querySelector('.squad-hub').scrollIntoView());
      await sleep(600);
      writeFileSync(path.join(shots, `${name}-${locale}.png`), Buffer.from(await side.session.call('GET', '/screenshot'), 'base64'));
      if (side.overlay) x('import', ['-window', 'root', path.join(shots, `${name}-display-${locale}.png`)]);
    }
    await side.page(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'EN-US').click());
  };

  before(async () => {
    if (shots) mkdirSync(shots, { recursive: true });
    service = await startNoxService(['app://localhost']);
    const graph = await (await fetch(`${service.url}/v1/knowledge/quests/graph?lang=en&mode=regular`)).json();
    quest = graph.nodes.find((node) => node.map === 'Customs');
    assert.ok(quest, 'the sample world has a quest on Customs');
    display = await startDisplay({ width: WIDTH, height: HEIGHT });
    alpha = await player('Alpha', service, display.display);
    bravo = await player('Bravo', service, display.display);
    // Both open the quest on Customs in "Quests and maps".
    for (const side of [alpha, bravo]) {
      await side.page(() => document.querySelector('nav [data-view="knowledge"]').click());
      await side.waitPage(() => document.querySelector('.quest-row') !== null, 60000);
      await side.type(".quest-filters input[type=\"search\"]", quest.name);
      await side.page((id) => document.querySelector(`.quest-row[data-quest-id="${id}"]`).click(), quest.id);
      await side.waitPage(() => document.querySelector('[data-testid="route-map"] img.map-image')?.complete, 30000);
    }
  });

  after(async () => {
    await alpha?.stop();
    await bravo?.stop();
    display?.server.kill();
    service?.close();
  });

  test('a room created in one app is joined from its invite link in the other', async () => {
    await alpha.type('input[aria-label="Squad name"]', 'Alpha');
    await alpha.clickButton('Create room');
    const live = await alpha.waitPage(() => document.querySelector('[data-testid="squad-live"]')?.textContent, 30000);
    lobby = live.replace('LIVE · ', '');
    assert.match(lobby, /^[A-Z2-9]{6}$/);
    assert.deepEqual(await alpha.members(), ['★ Alpha']);
    assert.match(await alpha.page(() => document.querySelector('.squad-live .squad-row span').textContent), /^1 in room · captain$/);

    // Alpha copies the invite link; Bravo's desktop opens it as a nox link (what the link handler
    // does), which fills Bravo's lobby and key fields.
    // "Link copied" shows for two seconds only: a watcher sees it however slowly the page is polled.
    await alpha.page(() => {
      window.linkCopiedSeen = false;
      const watcher = new MutationObserver(() => {
        if (![...document.querySelectorAll('button')].some((b) => b.textContent === 'Link copied')) return;
        window.linkCopiedSeen = true;
        watcher.disconnect();
      });
      watcher.observe(document.body, { subtree: true, childList: true, characterData: true });
    });
    await alpha.clickButton('Copy link');
    await alpha.waitPage(() => window.linkCopiedSeen === true);
    await alpha.waitPage(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Copy link'));
    const clipboard = () => spawnSync('xclip', ['-o', '-selection', 'clipboard'], { env: { ...process.env, DISPLAY: display.display }, encoding: 'utf8', timeout: 10000 }).stdout?.trim();
    const link = await until(clipboard, 'the link on the clipboard');
    assert.match(link, new RegExp(`^nox://squad/${lobby}/\\S{24,}$`));
    const opened = spawnSync(appBinary, [link], { env: bravo.home.env, timeout: 60000 });
    assert.equal(opened.status, 0, String(opened.stderr));
    await bravo.waitPage((code) => document.querySelector('input[aria-label="Lobby ID"]')?.value === code, 30000, lobby);
    await bravo.type('input[aria-label="Squad name"]', 'Bravo');
    await bravo.clickButton('Connect');
    await bravo.waitPage((code) => document.querySelector('[data-testid="squad-live"]')?.textContent === `LIVE · ${code}`, 30000, lobby);

    await alpha.waitPage(() => document.querySelectorAll('[data-testid="squad-members"] li').length === 2);
    assert.deepEqual(await alpha.members(), ['★ Alpha', 'Bravo']);
    assert.deepEqual(await bravo.members(), ['★ Alpha', 'Bravo']);
    assert.match(await bravo.page(() => document.querySelector('.squad-live .squad-row span').textContent), /^2 in room$/);
  });

  test('a ping sent in one app shows on the other\'s quest map and in its overlay map window', async () => {
    // Bravo's overlay shows the map window over the game, on Customs.
    await bravo.page(() => window.__NOX_IPC__.invoke('desktop_overlay_show_mode', { mode: 'map' }));
    bravo.overlay = await bravo.session.handleOf('overlay.html', 120000);
    await waitOverlay(() => {
      const image = document.querySelector('.map-window img');
      return image?.complete && image.naturalWidth > 0;
    }, 60000);
    assert.equal(await inOverlay(() => document.querySelector('.map-window select')?.value), 'Customs');
    const status = await waitOverlay((code) => document.querySelector('.map-squad')?.textContent === `LIVE · ${code} · 0 PINGS`, 30000, lobby);
    assert.ok(status);
    await sleep(1000);
    const before = grab();

    await alpha.page(() => {
      const select = document.querySelector('.map-squad-tools select');
      Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'loot');
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await alpha.clickMap(30, 40, true);
    await bravo.waitPage(() => document.querySelectorAll('[data-testid="squad-ping"]').length === 1);
    const [ping] = await mapPings(bravo);
    assert.equal(ping.title, `Alpha: ${quest.name}`);
    assert.equal(ping.text, 'A');
    assert.ok(Math.abs(Number.parseFloat(ping.left) - 30) < 1.5 && Math.abs(Number.parseFloat(ping.top) - 40) < 1.5, JSON.stringify(ping));
    assert.match(await bravo.page(() => document.querySelector('.map-strip').textContent), / 1 squad pings?$/i);
    assert.equal(await bravo.page(() => document.querySelector('[data-testid="squad-activity"] li').textContent), `Alpha marked Loot here · ${quest.name}`);
    // The sender sees its own ping too, and no waypoint was added for the ALT-click.
    assert.equal((await mapPings(alpha)).length, 1);
    assert.equal(await alpha.page(() => document.querySelectorAll('[data-testid="waypoint"]').length), 0);

    const marker = await waitOverlay(() => {
      const found = document.querySelector('.map-ping');
      if (!found) return null;
      const { left, top, width, height } = found.getBoundingClientRect();
      return { x: Math.round(left + width / 2), y: Math.round(top + height / 2), text: found.textContent, status: document.querySelector('.map-squad').textContent };
    });
    assert.equal(marker.status, `LIVE · ${lobby} · 1 PINGS`);
    assert.match(marker.text, /^AAlpha: /);
    // What the overlay draws: the marker's pixels changed on the display.
    await until(() => pixelAt(grab(), marker.x, marker.y) !== pixelAt(before, marker.x, marker.y), 'the ping marker on the display');
  });

  test('a ping clicked in the overlay\'s ping mode reaches the other app', async () => {
    const button = await inOverlay(() => {
      const ping = [...document.querySelectorAll('.map-window button')].find((b) => b.textContent.trim() === 'PING');
      const { left, top, width, height } = ping.getBoundingClientRect();
      return { x: Math.round(left + width / 2), y: Math.round(top + height / 2) };
    });
    x('xdotool', ['mousemove', String(button.x), String(button.y), 'click', '1']);
    await waitOverlay(() => document.querySelector('.map-view.ping-mode') !== null);
    const target = await inOverlay(() => {
      const { left, top, width, height } = document.querySelector('.map-window img').getBoundingClientRect();
      return { x: Math.round(left + width * 0.7), y: Math.round(top + height * 0.2) };
    });
    x('xdotool', ['mousemove', String(target.x), String(target.y), 'click', '1']);
    const received = await alpha.waitPage(() => {
      const pings = [...document.querySelectorAll('[data-testid="squad-ping"]')];
      return pings.length === 2 ? pings.map((p) => ({ title: p.title, left: p.style.left, top: p.style.top })) : null;
    });
    const fromOverlay = received.find((p) => p.title.startsWith('Bravo: '));
    assert.equal(fromOverlay?.title, 'Bravo: Overlay map');
    assert.ok(Math.abs(Number.parseFloat(fromOverlay.left) - 70) < 2 && Math.abs(Number.parseFloat(fromOverlay.top) - 20) < 2, JSON.stringify(fromOverlay));
    assert.equal(await waitOverlay((code) => document.querySelector('.map-squad').textContent === `LIVE · ${code} · 2 PINGS`, 30000, lobby), true);
  });

  test('the host\'s battle plan reaches the member\'s map and overlay', async () => {
    assert.equal(await bravo.page(() => [...document.querySelectorAll('.map-squad-tools button')].length), 0, 'only the host plans');
    await alpha.clickButton('Battle plan OFF');
    await alpha.waitPage(() => [...document.querySelectorAll('button')].some((b) => b.textContent.trim() === 'Battle plan ON'));
    await alpha.clickMap(20, 80);
    await alpha.clickMap(60, 30);
    const points = await bravo.waitPage(() => document.querySelector('[data-testid="squad-route"] polyline')?.getAttribute('points')?.split(' ').length === 3
      && document.querySelector('[data-testid="squad-route"] polyline').getAttribute('points'));
    const [start, first, second] = points.split(' ').map((pair) => pair.split(',').map(Number));
    assert.deepEqual(start, [50, 50]);
    assert.ok(Math.abs(first[0] - 20) < 2 && Math.abs(first[1] - 80) < 2, points);
    assert.ok(Math.abs(second[0] - 60) < 2 && Math.abs(second[1] - 30) < 2, points);
    // Plan clicks are the squad's, not the player's own route.
    assert.equal(await alpha.page(() => document.querySelectorAll('[data-testid="waypoint"]').length), 0);
    const overlayRoute = await waitOverlay(() => document.querySelector('.map-window polyline')?.getAttribute('points'));
    assert.equal(overlayRoute.trim().split(/\s+/).length, 3);
    await shoot(alpha, 'squad-host');
    await shoot(bravo, 'squad-member');
  });

  test('a member who leaves disappears from the other\'s list', async () => {
    await bravo.clickButton('Leave');
    await bravo.waitPage(() => document.querySelector('input[aria-label="Squad name"]') !== null);
    await alpha.waitPage(() => document.querySelectorAll('[data-testid="squad-members"] li').length === 1);
    assert.deepEqual(await alpha.members(), ['★ Alpha']);
    assert.match(await alpha.page(() => document.querySelector('.squad-live .squad-row span').textContent), /^1 in room · captain$/);
    // Bravo's overlay shows the squad as gone.
    assert.equal(await waitOverlay(() => document.querySelector('.map-squad').textContent === 'SQUAD NOT CONNECTED' && document.querySelectorAll('.map-ping').length === 0), true);
  });
});
