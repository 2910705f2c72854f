// The account card in the desktop app against the project's own service: sign up, stay signed
// in across a restart (the session is in the Secret Service), sign out; a quest the game's log
// completes reaches the service as verified activity.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { appendFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { after, before, describe, test } from 'node:test';
import { startNoxService } from '../../interface/e2e/harness.mjs';
import { startSecretService } from './secretService.mjs';
import { logLine, whenFollowed, writeGameLog } from './gameLog.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const LANGUAGES = { ru: 'RU', en: 'EN-US', zh: '简体中文' };

describe('account card', () => {
  let home;
  let driver;
  let service;
  let secrets;
  let serviceFolder;
  let serviceData;

  before(async () => {
    serviceFolder = mkdtempSync(path.join(tmpdir(), 'nox-e2e-account-'));
    serviceData = path.join(serviceFolder, 'service.db');
    service = await startNoxService(['app://localhost'], serviceData);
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
    if (serviceFolder) rmSync(serviceFolder, { recursive: true, force: true });
  });

  async function openSettings(locale = 'en') {
    const app = await driver.newSession();
    await app.handleOf('index.html');
    await app.waitFor(() => document.querySelector('.app-frame') !== null, 120000);
    await app.run(() => document.querySelector('.modal.onboarding .icon-button')?.click());
    await app.run((label) => {
      [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === label).click();
    }, LANGUAGES[locale]);
    await app.run(() => document.querySelector('nav [data-view="settings"]').click());
    return app;
  }

  async function signUp(app, email, name) {
    await app.run((fields) => {
      const card = document.querySelector('input[type="password"]').closest('section');
      const [email, password, name] = card.querySelectorAll('input');
      const type = (input, value) => {
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(input, value);
        input.dispatchEvent(new Event('input', { bubbles: true }));
      };
      type(email, fields.email);
      type(password, 'correct horse battery');
      type(name, fields.name);
      [...card.querySelectorAll('button')].find((b) => b.textContent === 'Create account').click();
    }, { email, name });
  }

  // What the service stored: "kind|entity|value|account e-mail" per verified activity.
  const storedActivities = () =>
    execFileSync('sqlite3', ['-readonly', serviceData,
      "SELECT kind || '|' || lower(entity_id) || '|' || value || '|' || email FROM verified_activities JOIN accounts ON accounts.id = account_id"],
    { encoding: 'utf8' }).trim();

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
      await first.waitFor(signedOutForm);
      await signUp(first, 'Kestrel.Pilot@example.org', 'Kestrel');
      assert.equal(await first.waitFor(connectedLine), 'Connected: Kestrel');
      await screenshot(first, 'account-en.png');
    } finally {
      await first.end();
    }
    for (const locale of ['ru', 'zh']) {
      const again = await openSettings(locale);
      try {
        await again.waitFor(connectedLine);
        await screenshot(again, `account-${locale}.png`);
      } finally {
        await again.end();
      }
    }

    const second = await openSettings();
    try {
      assert.equal(await second.waitFor(connectedLine), 'Connected: Kestrel', 'the session came back from the keyring');
      assert.equal(await second.run(() => document.body.textContent.includes('Kestrel.Pilot@example.org')), true);
      await second.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent === 'Sign out').click());
      await second.waitFor(signedOutForm);
    } finally {
      await second.end();
    }

    const third = await openSettings();
    try {
      await third.waitFor(signedOutForm); // signed out stays signed out
      await screenshot(third, 'account-form-en.png');
    } finally {
      await third.end();
    }
  });

  test('a quest the game log completes reaches the service as verified activity', async () => {
    const graph = await (await fetch(`${service.url}/v1/knowledge/quests/graph?lang=en&mode=regular`)).json();
    const quest = graph.nodes[0];
    const logFile = writeGameLog(path.join(home.root, 'Logs'));

    const app = await openSettings();
    try {
      await app.waitFor(signedOutForm);
      await signUp(app, 'Log.Keeper@example.org', 'Keeper');
      assert.equal(await app.waitFor(connectedLine), 'Connected: Keeper');
      await app.run((dir) => window.nox.runtime.setGameLogDirectory(dir), path.join(home.root, 'Logs'));
      await app.waitFor(() => window.nox.runtime.gameLogStatus().then((s) => s.files === 1));
      await whenFollowed(home, logFile);
      assert.equal(storedActivities(), '');

      appendFileSync(logFile, logLine(`application|TaskFinished QuestId: ${quest.id.toUpperCase()}`));
      let stored = '';
      for (let waited = 0; waited < 20000 && !stored; waited += 250) {
        await sleep(250);
        stored = storedActivities();
      }
      assert.equal(stored, `quest_completed|${quest.id.toLowerCase()}|1|Log.Keeper@example.org`);
    } finally {
      await app.end();
    }
  });
});
