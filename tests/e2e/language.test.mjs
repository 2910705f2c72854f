// The interface language of a first run follows the system's language; stored preferences keep theirs.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Driver, makeAppHome } from './webdriver.mjs';

async function withApp(environment, body) {
  const home = makeAppHome();
  const driver = await Driver.start({ ...home.env, LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', ...environment });
  try {
    const app = await driver.newSession();
    try {
      await app.handleOf('index.html');
      await app.waitFor(() => document.querySelector('[data-testid="session-dashboard"]') !== null, 20000);
      return await body(app);
    } finally {
      await app.end();
    }
  } finally {
    driver.stop();
    home.remove();
  }
}

const pageLanguage = (app) => app.waitFor(() => document.querySelector('.app-frame') && document.documentElement.lang);

describe('interface language', () => {
  for (const [environment, expected] of [
    [{ LANG: 'zh_CN.UTF-8' }, 'zh-CN'],
    [{ LANG: 'ru_RU.UTF-8', LC_ALL: 'en_US.UTF-8' }, 'en-US'],
    [{ LANG: 'de_DE.UTF-8' }, 'ru-RU'],
  ]) {
    test(`a first run with ${JSON.stringify(environment)} shows ${expected}`, async () => {
      await withApp(environment, async (app) => {
        assert.equal(await pageLanguage(app), expected);
      });
    });
  }

  test('a stored choice wins over the system language', async () => {
    await withApp({ LANG: 'zh_CN.UTF-8' }, async (app) => {
      await app.run(() => window.nox.storage.set('nox-preferences-v1', JSON.stringify({ state: { locale: 'ru' }, version: 1 })));
      await app.run(() => location.reload());
      await app.waitFor(() => document.querySelector('[data-testid="session-dashboard"]') !== null, 20000);
      assert.equal(await pageLanguage(app), 'ru-RU');
    });
  });
});
