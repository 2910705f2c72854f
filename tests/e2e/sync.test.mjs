// Cloud sync between two desktop apps (two private homes, one account) through the project's own
// service on loopback: unions of raids, the later edit of one raid, quest progress, a sync while
// the service is down, an app killed during a sync, and undo.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { startSecretService } from './secretService.mjs';
import { Driver, freePort, makeAppHome } from './webdriver.mjs';

const serviceBinary = process.env.NOX_SERVICE_BINARY ?? path.resolve(import.meta.dirname, '../../build/service/nox-service');
const EMAIL = 'two.devices@example.org';
const PASSWORD = 'correct horse battery';

// The service on a fixed port and data file, so that it can stop and start again under the
// address the apps were given.
function serviceOn(port, folder) {
  let child = null;
  return {
    url: `http://127.0.0.1:${port}`,
    async start() {
      const urlFile = path.join(folder, `url-${Date.now()}`);
      child = spawn(serviceBinary, ['serve', '--listen', `127.0.0.1:${port}`, '--data', path.join(folder, 'world.db'),
        '--url-file', urlFile, '--access-log', 'off', '--allow-origin', 'app://localhost'], { stdio: ['ignore', 'ignore', 'inherit'] });
      for (let waited = 0; waited < 90_000 && !existsSync(urlFile); waited += 100) await sleep(100);
      assert.ok(existsSync(urlFile), 'nox-service did not start');
    },
    async stop() {
      const exited = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await exited;
    },
  };
}

const raid = (id, kills, updatedAt) => ({ id, map: 'customs', startedAt: '2026-03-01T10:00:00.000Z', durationSec: 900, result: 'survived',
  pmcKills: kills, aiKills: 0, experience: 0, lootValue: 0, dataQuality: 'manual', ...(updatedAt ? { updatedAt } : {}) });
const journal = (raids) => JSON.stringify({ state: { activeSession: null, history: [{ id: 'session-1', startedAt: '2026-03-01T09:00:00.000Z',
  profileStart: { capturedAt: '2026-03-01T09:00:00.000Z', kd: 1, pmcKills: 0, deaths: 0, survivalRate: 0, level: 1, prestige: 0 }, raids }], encounters: [] }, version: 1 });

// One installation: its home, keyring and WebDriver, and the page of its running app.
async function device(name, service) {
  const home = makeAppHome();
  home.env.NOX_API_URL = service.url;
  const secrets = await startSecretService(home);
  const driver = await Driver.start(home.env);
  const self = {
    name, home, app: null,
    async open() {
      self.app = await driver.newSession();
      await self.app.handleOf('index.html');
      await self.app.waitFor(() => document.querySelector('.app-frame') !== null, 30000);
      await self.app.run(() => document.querySelector('.modal.onboarding .icon-button')?.click());
      await self.app.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'EN-US').click());
      await self.app.run(() => document.querySelector('nav [data-view="settings"]').click());
    },
    store: (key) => self.app.run((k) => window.nox.storage.get(k), key),
    setStore: (key, value) => self.app.run((k, v) => window.nox.storage.set(k, v), key, value),
    pending: () => self.app.run(() => window.nox.storage.syncOutboxCount()),
    newestActivity: () => self.app.run(async () => (await window.nox.storage.syncActivity())[0] ?? null),
    // Presses the account card's button and waits for the run's activity entry.
    async synchronize(expected = 'done') {
      const before = (await self.newestActivity())?.id ?? 0;
      await self.app.waitFor(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Synchronize' && !b.disabled), 30000);
      await self.app.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Synchronize').click());
      const entry = await self.app.waitFor(async (id) => {
        const newest = (await window.nox.storage.syncActivity())[0];
        return newest && newest.id > id ? newest : null;
      }, 30000, before);
      const statuses = { done: ['success', 'conflict'], any: ['success', 'conflict', 'failure'] }[expected] ?? [expected];
      assert.ok(statuses.includes(entry.status), `${name}: ${JSON.stringify(entry)}`);
      // The card has its answer once its button is back.
      await self.app.waitFor(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Synchronize' && !b.disabled), 30000);
      return entry;
    },
    async stop() {
      await self.app?.end();
      driver.stop();
      secrets.stop();
      home.remove();
    },
  };
  await self.open();
  return self;
}

const raidsOf = (text) => JSON.parse(text).state.history.flatMap((session) => session.raids);

describe('cloud sync between two desktop apps', () => {
  let folder;
  let service;
  let desk;
  let laptop;

  before(async () => {
    folder = mkdtempSync(path.join(tmpdir(), 'nox-e2e-sync-'));
    service = serviceOn(await freePort(), folder);
    await service.start();
    desk = await device('desk', service);
    laptop = await device('laptop', service);
    await desk.app.run((email, password) => window.nox.account.signup(email, password, 'Pair'), EMAIL, PASSWORD);
    await laptop.app.run((email, password) => window.nox.account.login(email, password), EMAIL, PASSWORD);
    for (const side of [desk, laptop]) {
      await side.app.run(() => document.querySelector('nav [data-view="session"]').click());
      await side.app.run(() => document.querySelector('nav [data-view="settings"]').click());
    }
  });

  after(async () => {
    await desk?.stop();
    await laptop?.stop();
    await service?.stop().catch(() => null);
    rmSync(folder, { recursive: true, force: true });
  });

  test('raids edited on both apps converge to the union and the later edit of the same raid', async () => {
    await desk.setStore('nox-journal-v1', journal([raid('a', 1), raid('b', 1)]));
    await desk.synchronize();
    await laptop.synchronize();
    assert.deepEqual(raidsOf(await laptop.store('nox-journal-v1')).map((r) => r.id), ['a', 'b']);

    await desk.setStore('nox-journal-v1', journal([raid('a', 1), raid('b', 5, '2026-03-02T10:00:00.000Z'), raid('c', 1)]));
    await laptop.setStore('nox-journal-v1', journal([raid('a', 1), raid('b', 9, '2026-03-02T11:00:00.000Z'), raid('d', 1)]));
    await laptop.synchronize();
    await desk.synchronize('any');
    await laptop.synchronize('any');
    for (const side of [desk, laptop]) {
      const raids = raidsOf(await side.store('nox-journal-v1'));
      assert.deepEqual(raids.map((r) => r.id).sort(), ['a', 'b', 'c', 'd'], side.name);
      assert.equal(raids.find((r) => r.id === 'b').pmcKills, 9, `${side.name}: the later edit stands`);
    }
  });

  test('quest progress completed on one app appears on the other', async () => {
    const knowledge = JSON.parse((await desk.store('nox-knowledge-v1')) ?? '{"state":{"records":{},"contentRevision":null,"progression":{"gameMode":"regular"},"planning":{}},"version":3}');
    knowledge.state.records = { ...knowledge.state.records, 'quest-sync-1': { status: 'completed', bookmarked: false, note: '',
      objectives: {}, updatedAt: new Date().toISOString() } };
    await desk.setStore('nox-knowledge-v1', JSON.stringify(knowledge));
    await desk.synchronize();
    await laptop.synchronize();
    const records = JSON.parse(await laptop.store('nox-knowledge-v1')).state.records;
    assert.equal(records['quest-sync-1']?.status, 'completed');
  });

  test('a sync while the service is stopped queues the change, which goes out once it runs', async () => {
    const raids = raidsOf(await desk.store('nox-journal-v1'));
    await service.stop();
    try {
      await desk.setStore('nox-journal-v1', journal(raids.map((r) => (r.id === 'a' ? { ...r, pmcKills: 42, updatedAt: new Date().toISOString() } : r))));
      const failed = await desk.synchronize('failure');
      assert.ok(failed.detail.pending >= 1);
      assert.ok((await desk.pending()) >= 1);
      await desk.app.waitFor(() => document.querySelector('[data-testid="sync-status"]')?.textContent === 'Cloud error');
    } finally {
      await service.start();
    }
    await desk.synchronize();
    assert.equal(await desk.pending(), 0);
    await laptop.synchronize();
    assert.equal(raidsOf(await laptop.store('nox-journal-v1')).find((r) => r.id === 'a').pmcKills, 42);
  });

  test('an app killed during a sync loses no local edit', async () => {
    const raids = raidsOf(await desk.store('nox-journal-v1'));
    const edited = journal([...raids, raid('killed', 3, new Date().toISOString())]);
    await desk.setStore('nox-journal-v1', edited);
    await desk.app.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Synchronize').click());
    process.kill(desk.home.appPid(), 'SIGKILL');
    await desk.app.end();
    await desk.open();
    assert.ok(raidsOf(await desk.store('nox-journal-v1')).some((r) => r.id === 'killed'));
    await desk.synchronize('any');
    await laptop.synchronize('any');
    assert.ok(raidsOf(await laptop.store('nox-journal-v1')).some((r) => r.id === 'killed'));
  });

  test('undo restores the stores as they were before the last run', async () => {
    await desk.setStore('nox-routes-v1', JSON.stringify({ state: { waypoints: [{ id: 'w-desk' }] }, version: 1 }));
    await desk.synchronize();
    const before = await laptop.store('nox-routes-v1');
    await laptop.synchronize();
    assert.notEqual(await laptop.store('nox-routes-v1'), before);
    await laptop.app.waitFor(() => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Undo last cloud change' && !b.disabled), 30000);
    await laptop.app.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Undo last cloud change').click());
    await laptop.app.waitFor(() => document.body.textContent.includes('Local data restored and queued'), 30000);
    const restored = await laptop.app.waitFor(async (text) => ((await window.nox.storage.get('nox-routes-v1')) === text ? 'yes' : null), 30000, before);
    assert.equal(restored, 'yes');

    // The header's state and the card's history as a player sees them.
    const folder = process.env.NOX_E2E_SCREENSHOTS;
    if (!folder) return;
    for (const [locale, label] of [['en', 'EN-US'], ['ru', 'RU'], ['zh', '简体中文']]) {
      await laptop.app.run((text) => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text).click(), label);
      await laptop.app.run(() => document.querySelector('[data-testid="sync-history"]')?.scrollIntoView());
      await sleep(500);
      const png = await laptop.app.call('GET', '/screenshot');
      writeFileSync(path.join(folder, `sync-${locale}.png`), Buffer.from(png, 'base64'));
    }
  });
});
