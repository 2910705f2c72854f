// The account card in the desktop app against the project's own service: sign up, stay signed
// in across a restart (the session is in the Secret Service), sign out.
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startNoxService } from '../../interface/e2e/harness.mjs';
import { startSecretService } from './secretService.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const LANGUAGES = { ru: 'RU', en: 'EN-US', zh: '简体中文' };

describe('account card', () => {
  let home;
  let driver;
  let service;
  let secrets;

  before(async () => {
    service = await startNoxService(['app://localhost']);
    home = makeAppHome();
    home.env.NOX_API_URL = service.url;
    secrets = await startSecretService(home);
    driver = await Driver.start(home.env);
  });

  after(() => {
    driver?.stop();
    secrets?.stop();
    home?.remove();
    service?.close();
  });

  async function openSettings(locale = 'en') {
    const app = await driver.newSession();
    await app.handleOf('index.html');
    await app.waitFor(() => document.querySelector('.app-frame') !== null, 20000);
    await app.run(() => document.querySelector('.modal.onboarding .icon-button')?.click());
    await app.run((label) => {
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label).click();
    }, LANGUAGES[locale]);
    await app.run(() => document.querySelector('nav [data-view="settings"]').click());
    return app;
  }

  const connectedLine = () => document.querySelector('[data-account-state]')?.textContent;
  const signedOutForm = () => document.querySelector('input[type="password"]') !== null;

  async function screenshot(app, name) {
    const folder = process.env.NOX_E2E_SCREENSHOTS;
    if (!folder) return;
    const png = await app.call('GET', '/screenshot');
    writeFileSync(path.join(folder, name), Buffer.from(png, 'base64'));
  }

  test('sign up, restart still signed in, sign out', async () => {
    const first = await openSettings();
    try {
      await first.waitFor(signedOutForm, 20000);
      await first.run(() => {
        const card = document.querySelector('input[type="password"]').closest('section');
        const [email, password, name] = card.querySelectorAll('input');
        const type = (input, value) => {
          Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
          input.dispatchEvent(new Event('input', { bubbles: true }));
        };
        type(email, 'Kestrel.Pilot@example.org');
        type(password, 'correct horse battery');
        type(name, 'Kestrel');
        [...card.querySelectorAll('button')].find((b) => b.textContent === 'Create account').click();
      });
      assert.equal(await first.waitFor(connectedLine, 20000), 'Connected: Kestrel');
      await screenshot(first, 'account-en.png');
    } finally {
      await first.end();
    }
    for (const locale of ['ru', 'zh']) {
      const again = await openSettings(locale);
      try {
        await again.waitFor(connectedLine, 20000);
        await screenshot(again, `account-${locale}.png`);
      } finally {
        await again.end();
      }
    }

    const second = await openSettings();
    try {
      assert.equal(await second.waitFor(connectedLine, 20000), 'Connected: Kestrel', 'the session came back from the keyring');
      assert.equal(await second.run(() => document.body.textContent.includes('Kestrel.Pilot@example.org')), true);
      await second.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Sign out').click());
      await second.waitFor(signedOutForm, 20000);
    } finally {
      await second.end();
    }

    const third = await openSettings();
    try {
      await third.waitFor(signedOutForm, 20000); // signed out stays signed out
      await screenshot(third, 'account-form-en.png');
    } finally {
      await third.end();
    }
  });
});
