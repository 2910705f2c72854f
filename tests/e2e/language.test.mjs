// The interface language of a first run follows the system's language; stored preferences keep theirs.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { Driver, makeAppHome } from './webdriver.mjs';

/** Runs `body` with an app started in a fresh home under `environment`; `body` may start it again. */
async function withApp(environment, body) {
  const home = makeAppHome();
  const driver = await Driver.start({ ...home.env, LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', ...environment });
  try {
    return await body(() => driver.openDashboard());
  } finally {
    driver.stop();
    home.remove();
  }
}

// The page starts with the document language of its HTML: the rendered navigation tells the truth.
const SESSION_LABELS = { ru: 'Текущая сессия', en: 'Current session', zh: '当前会话' };
const showsLanguage = (app, locale) =>
  app.waitFor((label) => document.querySelector('nav [data-view="session"]')?.textContent.endsWith(label), 30000, SESSION_LABELS[locale]);

describe('interface language', () => {
  for (const [environment, expected] of [
    [{ LANG: 'zh_CN.UTF-8' }, 'zh'],
    [{ LANG: 'ru_RU.UTF-8', LC_ALL: 'en_US.UTF-8' }, 'en'],
    [{ LANG: 'de_DE.UTF-8' }, 'ru'],
  ]) {
    test(`a first run with ${JSON.stringify(environment)} shows ${expected}`, async () => {
      await withApp(environment, async (start) => {
        const app = await start();
        try {
          await showsLanguage(app, expected);
          await app.waitFor((tag) => document.documentElement.lang === tag, 30000, { zh: 'zh-CN', en: 'en-US', ru: 'ru-RU' }[expected]);
        } finally {
          await app.end();
        }
      });
    });
  }

  test('a stored choice wins over the system language', async () => {
    await withApp({ LANG: 'zh_CN.UTF-8' }, async (start) => {
      const first = await start();
      try {
        await showsLanguage(first, 'zh');
        await first.run(() => [...document.querySelectorAll('.header button')].find((b) => b.textContent.trim() === 'RU').click());
        await first.waitFor(() => window.nox.storage.get('nox-preferences-v1').then((text) => text && JSON.parse(text).state.locale === 'ru'));
      } finally {
        await first.end();
      }
      const again = await start();
      try {
        await showsLanguage(again, 'ru');
      } finally {
        await again.end();
      }
    });
  });
});
