// Screen recognition as a player uses it, in each interface language: a post-raid summary saved
// as the game's newest screenshot becomes a raid of the journal (and of the core's journal
// tables), a dog tag becomes a player's card in the dossiers. The pictures are drawn here, light
// text on a dark, noisy ground at the game's 1920×1080.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { setTimeout as sleep } from 'node:timers/promises';
import { mkdirSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { drawScreen, RAID_SUMMARY } from './gameScreens.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

function query(databaseFile, sql) {
  return execFileSync('sqlite3', ['-readonly', '-separator', '|', databaseFile, sql], { encoding: 'utf8' }).trim();
}

/** The answer of the query once it is the expected one; the core writes the tables with the store. */
async function queried(databaseFile, sql, expected, timeoutMs = 10000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const answer = query(databaseFile, sql);
    if (answer === expected || Date.now() > deadline) return answer;
    await sleep(200);
  }
}

const LANGUAGE_BUTTONS = { ru: 'RU', en: 'EN-US', zh: '简体中文' };
const CUSTOMS = { ru: 'Таможня', en: 'Customs', zh: '海关' };
const PLAYERS = { ru: 'Volk_Senior', en: 'Kestrel_One', zh: 'Lynx-77' };

describe('screen recognition in the desktop app', () => {
  let home;
  let driver;
  let app;
  let screenshots;
  let shot = 0;

  before(async () => {
    home = makeAppHome();
    screenshots = path.join(home.root, 'Documents', 'Escape from Tarkov', 'Screenshots');
    mkdirSync(screenshots, { recursive: true });
    driver = await Driver.start(home.env);
    app = await driver.openDashboard();
  });

  after(async () => {
    await app?.end();
    driver?.stop();
    home?.remove();
  });

  /** The picture becomes the newest screenshot of the game's folder. */
  function newestScreenshot(lines) {
    shot += 1;
    const file = path.join(screenshots, `2024-05-13[16-0${shot}]_0.0, 0.0, 0.0_0.0, 0.0, 0.0, 0.0_0.00 (0).png`);
    drawScreen(file, lines);
    const at = new Date(Date.now() + shot * 1000);
    utimesSync(file, at, at);
  }

  // Clicks the element once it is rendered (the recognition window's parts load on first use).
  const click = (selector) =>
    app.waitFor((css) => {
      const element = document.querySelector(css);
      if (!element) throw new Error(`nothing matches ${css}`);
      element.click();
      return true;
    }, 30000, selector);

  async function showLanguage(locale) {
    await app.run((label) => [...document.querySelectorAll('.segmented button')].find((b) => b.textContent === label).click(), LANGUAGE_BUTTONS[locale]);
    await app.waitFor((lang) => document.documentElement.lang.startsWith(lang), 30000, locale);
  }

  /** With NOX_E2E_SCREENSHOTS set, what the window shows is written there. */
  async function screenshot(name) {
    const folder = process.env.NOX_E2E_SCREENSHOTS;
    if (!folder) return;
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, name), Buffer.from(await app.call('GET', '/screenshot'), 'base64'));
  }

  /** Opens the window on a tab, takes the newest screenshot, waits for the draft. */
  async function captureInto(tab, review) {
    await click('[data-testid="open-recognition"]');
    await app.waitFor(() => document.querySelector('[data-testid="recognition-panel"]') !== null);
    await click(`[data-testid="recognition-panel"] [data-tab="${tab}"]`);
    await click('.screen-sources .button.primary');
    return app.waitFor((css) => {
      const panel = document.querySelector('[data-testid="recognition-panel"]');
      const failure = panel?.querySelector('.screen-error');
      if (failure) return { error: failure.textContent };
      const found = panel?.querySelector(css);
      if (!found) return null;
      const fields = Object.fromEntries([...found.querySelectorAll('input[name], select[name]')].map((field) => [field.name, field.value]));
      return { fields, text: found.querySelector('.source-text pre')?.textContent ?? '' };
    }, 60000, `[data-testid="${review}"]`);
  }

  for (const locale of ['en', 'ru', 'zh']) {
    test(`a raid summary and a dog tag reach the journal and the dossiers (${locale})`, async () => {
      await showLanguage(locale);

      newestScreenshot(RAID_SUMMARY);
      const raid = await captureInto('raid', 'raid-review');
      assert.equal(raid.error, undefined, raid.error);
      await screenshot(`screen-raid-${locale}.png`);
      assert.deepEqual(raid.fields, { map: 'Таможня', result: 'survived', durationSec: '1935', experience: '12450', pmcKills: '2', aiKills: '3' }, raid.text);
      const raidsBefore = await app.run(() => window.nox.storage.get('nox-journal-v1').then((text) => JSON.parse(text ?? 'null')?.state?.activeSession?.raids.length ?? 0));
      await click('[data-testid="raid-review"] .button.primary');
      await app.waitFor(() => document.querySelector('[data-testid="recognition-panel"]') === null);

      await click('.nav-button[data-view="journal"]');
      const row = await app.waitFor((count) => {
        const rows = document.querySelectorAll('.journal-raid');
        return rows.length > count && rows[0].textContent;
      }, 30000, raidsBefore);
      assert.ok(row.includes(CUSTOMS[locale]), row);
      const database = path.join(home.dataFolder, 'nox-state.db');
      const ocrRaids = "SELECT count(*), map, result, pmc_kills, ai_kills, experience FROM raids WHERE data_quality = 'ocr'";
      assert.equal(await queried(database, ocrRaids, `${raidsBefore + 1}|Таможня|survived|2|3|12450`), `${raidsBefore + 1}|Таможня|survived|2|3|12450`);

      const nickname = PLAYERS[locale];
      newestScreenshot(['USEC', `Nickname: ${nickname}`, 'Level 42']);
      const tag = await captureInto('dogtag', 'encounter-review');
      assert.equal(tag.error, undefined, tag.error);
      await screenshot(`screen-dogtag-${locale}.png`);
      assert.deepEqual({ nickname: tag.fields.nickname, faction: tag.fields.faction, level: tag.fields.level }, { nickname, faction: 'USEC', level: '42' }, tag.text);
      await click('[data-testid="encounter-review"] .button.primary');
      await app.waitFor(() => document.querySelector('[data-testid="recognition-panel"]') === null);

      await click('.nav-button[data-view="players"]');
      const card = await app.waitFor((name) => document.querySelector(`.dossier-card[data-nickname="${name}"]`)?.textContent, 30000, nickname);
      assert.match(card, /USEC/);
      await screenshot(`players-${locale}.png`);
      assert.match(card, /42/);
      const encounter = `SELECT outcome, faction, level FROM encounters WHERE nickname = '${nickname}'`;
      assert.equal(await queried(database, encounter, 'eliminated|USEC|42'), 'eliminated|USEC|42');
    });
  }
});
