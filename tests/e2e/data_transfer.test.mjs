// The settings view's data card in the desktop app: raids exported as CSV, one of them changed in
// the file and imported back through the preview, and "Delete my data" asking first and then
// leaving the exported stores empty in the core's database.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { journalEnvelope } from '../../interface/e2e/journalFixture.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

function query(databaseFile, sql) {
  return execFileSync('sqlite3', ['-readonly', '-separator', '|', databaseFile, sql], { encoding: 'utf8' }).trim();
}

const EXPORTED = ['nox-journal-v1', 'nox-loot-v1', 'nox-knowledge-v1', 'nox-preferences-v1', 'nox-routes-v1'];

describe('data card', () => {
  let home;
  let driver;
  let app;
  let database;

  before(async () => {
    home = makeAppHome();
    driver = await Driver.start({ ...home.env, LANG: 'en_US.UTF-8', LC_ALL: '', LANGUAGE: '' });
    database = path.join(home.dataFolder, 'nox-state.db');
    app = await driver.openDashboard();
    await app.run((text) => window.nox.storage.set('nox-journal-v1', text), journalEnvelope({ sessions: 2, raidsPerSession: 3 }));
  });

  after(async () => {
    await app?.end();
    driver?.stop();
    home?.remove();
  });

  async function openSettings() {
    await app.call('POST', '/url', { url: 'app://localhost/index.html' });
    await app.waitFor(() => document.querySelector('nav [data-view="settings"]') !== null);
    await app.run(() => document.querySelector('nav [data-view="settings"]').click());
    await app.waitFor(() => document.querySelector('[data-testid="data-card"]') !== null);
    // Gone once the window has reloaded.
    await app.run(() => (window.beforeReload = true));
  }

  const confirmDialog = () => {
    const dialog = document.querySelector('.confirm-dialog');
    if (!dialog) return null;
    const text = dialog.textContent;
    dialog.querySelector('.modal-actions button:last-child').click();
    return text;
  };

  test('raids exported as CSV come back changed after the preview is confirmed', async () => {
    await openSettings();
    // The file as the page hands it to the download.
    const exported = await app.run(async () => {
      const saved = new Promise((resolve) => {
        const create = URL.createObjectURL;
        URL.createObjectURL = (blob) => {
          URL.createObjectURL = create;
          // Keeps the byte-order mark, which a plain text read drops.
          resolve(blob.arrayBuffer().then((bytes) => new TextDecoder('utf-8', { ignoreBOM: true }).decode(bytes)));
          return create.call(URL, blob);
        };
      });
      document.querySelector('[data-action="csv-export"]').click();
      return saved;
    });
    const lines = exported.split('\r\n');
    assert.equal(lines[0], '\uFEFFsession_id,raid_id,map,started_at,duration_sec,result,pmc_kills,ai_kills,experience,loot_value,data_quality,killer');
    const index = lines.findIndex((line) => line.startsWith('session-1,raid-1-2,'));
    const fields = lines[index].split(',');
    fields[2] = 'Lighthouse';
    fields[8] = '12345';
    lines[index] = fields.join(',');

    await app.run((text) => {
      const input = document.querySelector('input[data-file="csv"]');
      const files = new DataTransfer();
      files.items.add(new File([text], 'raids.csv', { type: 'text/csv' }));
      input.files = files.files;
      input.dispatchEvent(new Event('change', { bubbles: true }));
    }, lines.join('\r\n'));
    const preview = await app.waitFor(confirmDialog);
    assert.match(preview, /Line: 6\. Updates to existing raids: 6; new raids: 0\./);
    // The window reloads after the import; the journal tables hold the changed raid.
    await app.waitFor(() => window.beforeReload === undefined);
    assert.equal(query(database, "SELECT map, experience FROM raids WHERE id = 'raid-1-2'"), 'Lighthouse|12345');
    assert.equal(query(database, 'SELECT count(*) FROM raids'), '6');

    await app.waitFor(() => document.querySelector('nav [data-view="journal"]') !== null);
    await app.run(() => document.querySelector('nav [data-view="journal"]').click());
    const shown = await app.waitFor(() => {
      const view = document.querySelector('[data-testid="journal-view"]');
      return view && view.textContent.includes('Lighthouse') && view.textContent;
    });
    assert.ok(shown.includes('Lighthouse'));
  });

  test('"Delete my data" asks first, then leaves the exported stores empty', async () => {
    await openSettings();
    await app.run(() => window.nox.storage.set('nox-operations-v1', JSON.stringify({ state: { seasonXp: 5 }, version: 2 })));
    await app.run(() => document.querySelector('[data-action="delete-data"]').click());
    const question = await app.waitFor(() => document.querySelector('.confirm-dialog')?.textContent);
    assert.match(question, /Delete local journal and backpack\?/);
    // Nothing is removed while the question is open.
    assert.notEqual(query(database, "SELECT count(*) FROM app_state WHERE key = 'nox-journal-v1'"), '0');

    await app.run(() => [...document.querySelectorAll('.confirm-dialog .modal-actions button')].at(-1).click());
    await app.waitFor(() => window.beforeReload === undefined);
    const keys = EXPORTED.map((key) => `'${key}'`).join(',');
    assert.equal(query(database, `SELECT count(*) FROM app_state WHERE key IN (${keys})`), '0');
    assert.equal(query(database, 'SELECT count(*) FROM raids') + query(database, 'SELECT count(*) FROM sessions'), '00');
    assert.equal(query(database, "SELECT count(*) FROM app_state WHERE key = 'nox-operations-v1'"), '1');
  });
});
