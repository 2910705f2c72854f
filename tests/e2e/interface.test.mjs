// The interface inside the desktop app: the bridge, preferences kept by the core across a
// restart, and the settings card that shows the core's game-log status.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, makeAppHome } from './webdriver.mjs';

describe('interface in the desktop app', () => {
  let home;
  let driver;

  before(async () => {
    home = makeAppHome();
    driver = await Driver.start(home.env);
  });

  after(() => {
    driver?.stop();
    home?.remove();
  });

  async function openMain() {
    const session = await driver.newSession();
    await session.handleOf('index.html');
    await session.waitFor(() => document.querySelector('.app-frame') !== null);
    return session;
  }

  test('both pages publish the frozen bridge', async () => {
    const session = await openMain();
    try {
      const overlay = await session.overlayHandle();
      for (const handle of [await session.handleOf('index.html'), overlay]) {
        await session.switchTo(handle);
        const bridge = await session.waitFor(() =>
          window.nox && {
            frozen: Object.isFrozen(window.nox),
            kind: window.nox.runtime.kind,
            namespaces: Object.keys(window.nox),
          });
        assert.deepEqual(bridge, {
          frozen: true,
          kind: 'standalone',
          namespaces: ['storage', 'inventory', 'ocr', 'updater', 'runtime', 'account', 'admin'],
        });
      }
    } finally {
      await session.end();
    }
  });

  test('a preference change is written through the core and survives a restart', async () => {
    const first = await openMain();
    try {
      await first.run(() => {
        const english = [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'EN-US');
        english.click();
        return true;
      });
      await first.waitFor(() => document.documentElement.lang === 'en-US');
      const stored = await first.waitFor(() =>
        window.nox.storage.get('nox-preferences-v1').then((text) => text && JSON.parse(text)));
      assert.equal(stored.state.locale, 'en');
    } finally {
      await first.end();
    }
    const second = await openMain();
    try {
      assert.equal(await second.waitFor(() => document.documentElement.lang === 'en-US' && document.documentElement.lang), 'en-US');
    } finally {
      await second.end();
    }
  });

  test('the game-log card shows the folder the core reports', async () => {
    const logs = path.join(home.root, 'EFT Logs');
    mkdirSync(logs);
    const session = await openMain();
    try {
      assert.equal(await session.run((dir) => window.nox.runtime.setGameLogDirectory(dir), logs), null);
      await session.run(() => {
        document.querySelector('button[data-view="settings"]').click();
        return true;
      });
      const line = await session.waitFor(() => {
        const lines = [...document.querySelectorAll('.status-line')].map((line) => line.textContent);
        return lines.find((line) => line.includes('EFT Logs'));
      });
      assert.ok(line.includes(logs), line);
      assert.deepEqual(await session.run(() => window.nox.runtime.gameLogStatus()), {
        configuredDirectory: logs,
        directories: [logs],
        files: 0,
      });
    } finally {
      await session.end();
    }
  });
});
