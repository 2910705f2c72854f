// Browser end-to-end tests of the plain-browser build (no desktop core unless a test fakes one).
// NOX_E2E_SCREENSHOTS=<folder> also writes screenshots of the frame at both window sizes in
// all three languages, for looking at the design.
import assert from 'node:assert/strict';
import { mkdirSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { buildAndServe, launchBrowser, startFakeService } from './harness.mjs';
import { journalEnvelope } from './journalFixture.mjs';
import { knowledgeSuite } from './knowledge.mjs';
import { lootSuite } from './loot.mjs';
import { marketSuite } from './market.mjs';
import { viewsSuite } from './views.mjs';

const service = await startFakeService();
const site = await buildAndServe(service.url);
const browser = await launchBrowser();
const fakeDesktop = resolve(import.meta.dirname, 'fakeDesktop.js');
const knowledge = await knowledgeSuite(browser);
const market = await marketSuite(browser);
const views = await viewsSuite(browser);

const VIEWS = [
  ['session', 'Current session'],
  ['journal', 'Raid journal'],
  ['loot', 'Loot analysis'],
  ['players', 'Player dossiers'],
  ['knowledge', 'Quests and maps'],
  ['operations', 'Operations Center'],
  ['meta', 'Market intelligence'],
  ['settings', 'Settings'],
];

const englishPreferences = JSON.stringify({ state: { locale: 'en' }, version: 1 });

/** A fresh browser context; `prepare` runs in the page before any of its scripts. */
async function openPage({
  onboarded = true, locale = 'en', desktop = false, launchUrls = [], size, journal = null, coreStored = {}, heldKeys = [],
} = {}) {
  // Without stored preferences the interface follows the browser's language, as on a first run.
  const context = await browser.newContext({ viewport: size ?? { width: 1280, height: 800 }, locale: locale === 'en' ? 'en-US' : 'ru-RU' });
  await context.addInitScript(
    ({ onboarded, prefs, launchUrls, journal, coreStored, heldKeys }) => {
      if (sessionStorage.getItem('e2e-prepared')) return;
      sessionStorage.setItem('e2e-prepared', '1');
      if (onboarded) localStorage.setItem('nox-onboarding-v1', 'done');
      if (prefs) localStorage.setItem('nox-preferences-v1', prefs);
      if (journal) localStorage.setItem('nox-journal-v1', journal);
      sessionStorage.setItem('e2e-launch-urls', JSON.stringify(launchUrls));
      sessionStorage.setItem('e2e-stored', JSON.stringify(coreStored));
      sessionStorage.setItem('e2e-held-keys', JSON.stringify(heldKeys));
    },
    { onboarded, prefs: locale === 'en' ? englishPreferences : null, launchUrls, journal, coreStored, heldKeys },
  );
  if (desktop) await context.addInitScript({ path: fakeDesktop });
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  await page.goto(site.url);
  await page.locator('.app-frame').waitFor();
  return { page, context, errors };
}

const heading = (page) => page.locator('.header h1');
const activeView = (page) => page.locator('#main-content').getAttribute('data-active-view');

const tests = {
  async 'the frame renders without a bridge and every view can be reached'() {
    const { page, context, errors } = await openPage();
    assert.equal(await page.evaluate(() => typeof window.nox), 'undefined');
    assert.equal(await page.locator('.build-label').textContent(), 'NOX // BUILD 3.4.2 LUX');
    const labels = await page.locator('nav .nav-button').allTextContents();
    // The sidebar says "Operations" where the header says "Operations Center".
    assert.deepEqual(labels.map((text) => text.slice(1)), VIEWS.map(([id, title]) => (id === 'operations' ? 'Operations' : title)));
    for (const [id, title] of VIEWS) {
      await page.locator(`nav [data-view="${id}"]`).click();
      await page.locator(`#main-content[data-active-view="${id}"] .panel`).first().waitFor();
      assert.equal(await heading(page).textContent(), title);
      assert.equal(await page.locator(`nav [data-view="${id}"]`).getAttribute('aria-current'), 'page');
    }
    assert.equal(await page.locator('.settings-view .card').count(), 9);
    assert.deepEqual(errors, []);
    await context.close();
  },

  async 'onboarding shows once'() {
    const { page, context } = await openPage({ onboarded: false });
    const dialog = page.getByRole('dialog', { name: 'Getting started' });
    await dialog.waitFor();
    assert.match(await dialog.textContent(), /1\/3/);
    await dialog.getByRole('button', { name: 'Continue' }).click();
    await dialog.getByRole('button', { name: 'Continue' }).click();
    assert.match(await dialog.textContent(), /3\/3/);
    await dialog.getByRole('button', { name: 'Start working' }).click();
    await dialog.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => localStorage.getItem('nox-onboarding-v1')), 'done');
    await page.reload();
    await page.locator('.app-frame').waitFor();
    assert.equal(await page.getByRole('dialog').count(), 0);
    await context.close();
  },

  async 'switching the interface language changes texts and the document language'() {
    const { page, context } = await openPage({ locale: 'ru' });
    assert.equal(await heading(page).textContent(), 'Текущая сессия');
    assert.equal(await page.getAttribute('html', 'lang'), 'ru-RU');
    for (const [button, title, lang] of [['EN-US', 'Current session', 'en-US'], ['简体中文', '当前会话', 'zh-CN'], ['RU', 'Текущая сессия', 'ru-RU']]) {
      await page.getByRole('button', { name: button, exact: true }).click();
      assert.equal(await heading(page).textContent(), title);
      assert.equal(await page.getAttribute('html', 'lang'), lang);
    }
    await page.getByRole('button', { name: 'EN-US', exact: true }).click();
    await page.reload();
    await page.locator('.app-frame').waitFor();
    assert.equal(await heading(page).textContent(), 'Current session');
    await context.close();
  },

  async 'a quest link with a 181-character id does not change the view; a valid one does'() {
    const bad = `nox://quest/${'q'.repeat(181)}`;
    const { page, context } = await openPage({ desktop: true, launchUrls: [bad] });
    assert.equal(await page.evaluate(() => window.nox?.runtime.kind), 'standalone');
    // With the core present, preferences left in local storage move into it and still apply.
    await page.locator('.header h1', { hasText: 'Current session' }).waitFor();
    // The heading may come before the stores have loaded: wait for the move itself.
    await page.waitForFunction(() => window.__ipcCalls.includes('storage_set'));
    assert.equal(await page.evaluate(() => localStorage.getItem('nox-preferences-v1')), null);
    assert.equal(await activeView(page), 'session');
    await page.evaluate((url) => window.__fireIpc('deep-link://new-url', [url]), bad);
    assert.equal(await activeView(page), 'session');
    assert.equal(await page.evaluate(() => sessionStorage.getItem('nox-deep-link-pending')), null);
    await page.evaluate(() => window.__fireIpc('deep-link://new-url', ['nox://item/59faff1d86f7746c51718c9c']));
    await page.locator('#main-content[data-active-view="meta"]').waitFor();
    await context.close();
  },

  async 'starting from an item link opens the market view first'() {
    const { page, context } = await openPage({ desktop: true, launchUrls: ['nox://item/5449016a4bdc2d6f028b456f'] });
    assert.equal(await activeView(page), 'meta');
    await context.close();
  },

  async 'the health indicator shows OFFLINE MODE against schema version 2'() {
    service.state.schema = 2;
    try {
      const { page, context } = await openPage();
      const indicator = page.getByTestId('health-indicator');
      await indicator.getByText('OFFLINE MODE').waitFor();
      assert.match(await indicator.textContent(), /Backend/);
      await context.close();
    } finally {
      service.state.schema = 1;
    }
    const { page, context } = await openPage();
    await page.getByTestId('health-indicator').getByText('SYSTEM READY').waitFor();
    assert.match(await page.getByTestId('health-indicator').textContent(), /Knowledge API/);
    await context.close();
  },

  async 'the journal view shows a 20-session history and its edits, deletions and merges'() {
    const { page, context, errors } = await openPage({ journal: journalEnvelope({ sessions: 20, raidsPerSession: 10 }), size: { width: 1180, height: 720 } });
    await page.locator('nav [data-view="journal"]').click();
    const view = page.getByTestId('journal-view');
    await view.waitFor();
    const figure = (label) => view.locator(`.totals-strip [data-figure="${label}"] strong`).textContent();
    assert.equal(await figure('TOTAL SESSIONS'), '20');
    assert.equal(await figure('RAIDS'), '200');
    assert.equal(await view.locator('.trend-chart polyline').count(), 2);
    assert.equal(await view.locator('[data-testid="journal-maps"] li').count(), 4);
    await view.getByTestId('journal-comparison').waitFor();
    assert.equal(await view.locator('.session-row').count(), 20);
    const first = view.locator('[data-session-id="session-0"]');
    assert.equal(await first.locator('.session-row').getAttribute('aria-expanded'), 'true');
    assert.equal(await first.locator('.journal-raid').count(), 10);
    // Newest raid first.
    assert.equal(await first.locator('.journal-raid').first().getAttribute('data-raid-id'), 'raid-0-9');

    // Edit: a fraction is refused, a whole number is stored and the raid becomes manual.
    const edited = first.locator('[data-raid-id="raid-0-9"]');
    await edited.getByRole('button', { name: 'Fix raid' }).click();
    const editor = page.getByRole('dialog', { name: 'Edit raid' });
    await editor.locator('input[name="pmcKills"]').fill('2.5');
    assert.equal(await editor.getByRole('button', { name: 'Save' }).isDisabled(), true);
    await editor.locator('input[name="pmcKills"]').fill('40');
    await editor.locator('input[name="map"]').fill('  Лаборатория ');
    await editor.getByRole('button', { name: 'Save' }).click();
    await editor.waitFor({ state: 'detached' });
    // The journal keeps the game's Russian map name and shows it in the interface language.
    assert.match(await edited.textContent(), /The Lab.*PMC 40.*manual/);

    // Delete one raid of the first session.
    await first.locator('[data-raid-id="raid-0-0"]').getByRole('button', { name: 'Delete raid' }).click();
    await page.getByRole('alertdialog').getByRole('button', { name: 'Delete raid' }).click();
    assert.equal(await first.locator('.journal-raid').count(), 9);
    assert.equal(await figure('RAIDS'), '199');

    // Merge fragments: raid-0-8 into raid-0-9 keeps the larger figures.
    await first.locator('[data-raid-id="raid-0-8"]').getByRole('button', { name: 'Merge fragment' }).click();
    await page.getByRole('dialog', { name: 'Merge fragments' }).locator('[data-id="raid-0-9"]').click();
    assert.equal(await first.locator('.journal-raid').count(), 8);
    assert.equal(await figure('RAIDS'), '198');

    // Merge sessions: the first session joins the second, which keeps its id and place.
    await first.getByRole('button', { name: 'Merge with another session' }).click();
    await page.getByRole('dialog', { name: 'Merge session' }).locator('[data-id="session-1"]').click();
    assert.equal(await view.locator('.session-row').count(), 19);
    assert.equal(await figure('TOTAL SESSIONS'), '19');
    assert.equal(await view.locator('.session-entry').first().getAttribute('data-session-id'), 'session-1');
    assert.equal(await view.locator('[data-session-id="session-1"] .session-row').getAttribute('aria-expanded'), 'true');
    assert.equal(await view.locator('[data-session-id="session-1"] .journal-raid').count(), 18);
    assert.deepEqual(errors, []);
    await context.close();
  },

  async 'the session dashboard starts, simulates and finishes a session'() {
    const { page, context } = await openPage();
    const dashboard = page.getByTestId('session-dashboard');
    await dashboard.getByRole('button', { name: 'Simulate a raid' }).click();
    assert.equal(await dashboard.getByTestId('session-state').textContent(), 'SESSION ACTIVE');
    await dashboard.getByRole('button', { name: 'Simulate a raid' }).click();
    assert.equal(await dashboard.locator('.raid-row').count(), 2);
    assert.equal(await dashboard.locator('.raid-row .raid-map').first().textContent(), 'Interchange');
    await dashboard.getByRole('button', { name: 'Finish' }).click();
    const confirm = page.getByRole('alertdialog', { name: 'End the current session?' });
    assert.match(await confirm.textContent(), /Will be saved 2 raids/);
    await confirm.getByRole('button', { name: 'Finish and save' }).click();
    assert.equal(await dashboard.getByTestId('session-state').textContent(), 'SESSION ENDED');
    await page.getByText('Session saved').waitFor();
    const stored = await page.evaluate(() => JSON.parse(localStorage.getItem('nox-journal-v1')));
    assert.equal(stored.state.history.length, 1);
    assert.equal(stored.state.activeSession, null);

    // Resetting asks first, names what goes and offers the export.
    await dashboard.getByRole('button', { name: 'Reset local data' }).click();
    const reset = page.getByRole('alertdialog', { name: 'Delete all local sessions?' });
    assert.match(await reset.textContent(), /Sessions: 1, encounters: 0\./);
    await reset.getByRole('button', { name: 'Cancel' }).click();
    await reset.waitFor({ state: 'detached' });
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('nox-journal-v1')).state.history.length), 1);
    await dashboard.getByRole('button', { name: 'Reset local data' }).click();
    const [download] = await Promise.all([page.waitForEvent('download'), reset.getByRole('button', { name: 'Export data' }).click()]);
    assert.match(download.suggestedFilename(), /^nox-export-\d{4}-\d{2}-\d{2}\.json$/);
    const exported = JSON.parse(readFileSync(await download.path(), 'utf8'));
    assert.equal(exported.format, 'nox-local-export');
    assert.equal(exported.data['nox-journal-v1'].state.history.length, 1);
    await reset.getByRole('button', { name: 'Delete everything' }).click();
    await dashboard.getByText('The magazine is still empty').waitFor();
    assert.equal(await page.evaluate(() => JSON.parse(localStorage.getItem('nox-journal-v1')).state.history.length), 0);
    await context.close();
  },

  async 'a planning link and the dashboard change nothing before the stored progress and journal have loaded'() {
    const progress = { records: { q1: { status: 'completed', bookmarked: false, note: '', objectives: {}, updatedAt: '2026-01-01T00:00:00.000Z' } },
      contentRevision: null, progression: { gameMode: 'regular', level: 30 }, planning: {} };
    const journal = JSON.parse(journalEnvelope({ sessions: 2, raidsPerSession: 2 }));
    const { page, context, errors } = await openPage({
      desktop: true,
      launchUrls: ['nox://planning/pve/season-3'],
      coreStored: {
        'nox-knowledge-v1': JSON.stringify({ state: progress, version: 3 }),
        'nox-journal-v1': JSON.stringify(journal),
        'nox-preferences-v1': englishPreferences,
      },
      heldKeys: ['nox-knowledge-v1', 'nox-journal-v1'],
    });
    const stored = (key) => page.evaluate((k) => JSON.parse(window.__storedValue(k)), key);
    // The link has opened the quests view; the stored progress has not arrived yet.
    await page.locator('.knowledge-view').waitFor();
    await page.locator('nav [data-view="session"]').click();
    const dashboard = page.getByTestId('session-dashboard');
    await dashboard.waitFor();
    assert.equal(await dashboard.getByRole('button', { name: 'Start' }).isDisabled(), true);
    assert.equal(await dashboard.getByRole('button', { name: 'Reset local data' }).isDisabled(), true);
    await page.evaluate(() => setTimeout(() => window.__releaseReads(), 500));
    await dashboard.getByRole('button', { name: 'Start' }).click();
    await page.waitForFunction(() => JSON.parse(window.__storedValue('nox-journal-v1')).state.activeSession !== null);
    const journalAfter = await stored('nox-journal-v1');
    assert.deepEqual(journalAfter.state.history.map((session) => session.id), journal.state.history.map((session) => session.id));
    await page.waitForFunction(() => JSON.parse(window.__storedValue('nox-knowledge-v1')).state.progression?.gameMode === 'pve');
    const progressAfter = (await stored('nox-knowledge-v1')).state;
    assert.equal(progressAfter.progression.level, 30);
    assert.equal(progressAfter.progression.wipeId, 'season-3');
    assert.equal(progressAfter.records.q1.status, 'completed');
    assert.deepEqual(errors, []);
    await context.close();
  },

  async 'the log-folder field draws underscores at 1x density'() {
    const { page, context } = await openPage({ desktop: true });
    await page.locator('nav [data-view="settings"]').click();
    const field = page.getByRole('textbox', { name: 'Logs folder' });
    // A Wine path whose underscores are cut off looks exactly like the same path with spaces.
    const picture = async (text) => {
      await field.fill(text);
      await field.blur();
      return field.screenshot();
    };
    const underscores = await picture('C:/users/steamuser/drive_c/Battlestate_Games');
    const spaces = await picture('C:/users/steamuser/drive c/Battlestate Games');
    assert.notDeepEqual(underscores, spaces);
    await context.close();
  },
};

async function screenshots(folder) {
  mkdirSync(folder, { recursive: true });
  for (const size of [{ width: 1180, height: 720 }, { width: 1440, height: 900 }]) {
    for (const locale of ['ru', 'en', 'zh']) {
      const prefs = JSON.stringify({ state: { locale }, version: 1 });
      const context = await browser.newContext({ viewport: size });
      await context.addInitScript((p) => {
        localStorage.setItem('nox-preferences-v1', p);
        if (location.search !== '?onboarding') localStorage.setItem('nox-onboarding-v1', 'done');
        else localStorage.removeItem('nox-onboarding-v1');
      }, prefs);
      const page = await context.newPage();
      await page.goto(site.url);
      await page.locator('.app-frame').waitFor();
      await page.waitForTimeout(300);
      const name = `${size.width}x${size.height}-${locale}`;
      await page.screenshot({ path: join(folder, `${name}-session.png`) });
      await page.locator('nav [data-view="settings"]').click();
      await page.locator('.settings-view').waitFor();
      await page.screenshot({ path: join(folder, `${name}-settings.png`) });
      await page.goto(`${site.url}/?onboarding`);
      await page.locator('.onboarding').waitFor();
      await page.screenshot({ path: join(folder, `${name}-onboarding.png`) });
      await context.close();
    }
  }
}

Object.assign(tests, knowledge.tests, market.tests, lootSuite(browser, knowledge), views.tests);

let failed = 0;
let passed = 0;
try {
  const only = process.env.NOX_E2E_ONLY;
  for (const [name, test] of Object.entries(tests)) {
    if (only && !name.includes(only)) continue;
    try {
      await test();
      passed += 1;
      console.log(`✓ ${name}`);
    } catch (error) {
      failed += 1;
      console.log(`✗ ${name}\n  ${error.stack ?? error}`);
    }
  }
  if (process.env.NOX_E2E_SCREENSHOTS) await screenshots(resolve(process.env.NOX_E2E_SCREENSHOTS));
} finally {
  await browser.close();
  site.close();
  service.close();
  knowledge.close();
  market.close();
  views.close();
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
