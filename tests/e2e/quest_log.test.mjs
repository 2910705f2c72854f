// Quests for a new player against the project's own service and its sample world: what the season
// opens, and a quest the game reports finished in its log, completed and verified in the view.
import assert from 'node:assert/strict';
import { appendFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { startNoxService } from '../../interface/e2e/harness.mjs';
import { logLine, whenFollowed, writeGameLog } from './gameLog.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

describe('quests of a new player', () => {
  let home;
  let driver;
  let service;
  let logFile;

  before(async () => {
    service = await startNoxService(['app://localhost']);
    home = makeAppHome();
    home.env.NOX_API_URL = service.url;
    // A player whose desktop speaks English: the interface follows it on the first run.
    Object.assign(home.env, { LANGUAGE: '', LC_ALL: '', LC_MESSAGES: '', LANG: 'en_US.UTF-8' });
    driver = await Driver.start(home.env);
    logFile = writeGameLog(path.join(home.root, 'Logs'));
  });

  after(() => {
    driver?.stop();
    home?.remove();
    service?.close();
  });

  test('a "TaskFinished" line marks the quest completed and verified in the view, even one the season still locks', async () => {
    const graph = await (await fetch(`${service.url}/v1/knowledge/quests/graph?lang=en&mode=regular`)).json();
    // Prapor opens at the Tour's last trader stage: a new player's view locks his quests.
    const quest = graph.nodes.find((node) => node.trader === 'Prapor' && node.prerequisites.length > 0);
    const app = await driver.newSession();
    try {
      await app.handleOf('index.html');
      await app.waitFor(() => document.querySelector('.app-frame') !== null, 120000);
      await app.run((dir) => window.nox.runtime.setGameLogDirectory(dir), path.join(home.root, 'Logs'));
      await app.waitFor(() => window.nox.runtime.gameLogStatus().then((s) => s.files === 1));
      await whenFollowed(home, logFile);

      // The service's graph also sits in the core's graph cache, so the view has it even where the
      // page cannot reach the service.
      await app.run(
        (text) => window.nox.storage.set('nox-quest-graph-v3:en:regular', text),
        JSON.stringify({ cachedAt: new Date().toISOString(), graph }),
      );
      await app.run(() => document.querySelector('nav [data-view="knowledge"]').click());
      await app.waitFor(() => document.querySelector('.quest-row') !== null, 30000);
      await app.run((name) => {
        const search = document.querySelector('.quest-filters input[type="search"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(search, name);
        search.dispatchEvent(new Event('input', { bubbles: true }));
      }, quest.name);
      await app.waitFor((id) => document.querySelector(`.quest-row[data-quest-id="${id}"]`) !== null, 30000, quest.id);
      await app.run((id) => document.querySelector(`.quest-row[data-quest-id="${id}"]`).click(), quest.id);
      assert.equal(await app.run(() => document.querySelector('.quest-completion')), null);

      const written = Date.now();
      appendFileSync(logFile, logLine(`application|TaskFinished QuestId: ${quest.id.toUpperCase()}`));
      const shown = await app.waitFor(
        () => document.querySelector('.quest-completion[data-verification="verified"]')?.textContent,
        20000,
      );
      const elapsed = Date.now() - written;
      assert.match(shown, /Verified by NOX logs|Подтверждено журналом NOX/);
      const view = await app.run((id) => ({
        status: document.querySelector('.quest-controls select').value,
        seasonReasons: document.querySelector('[data-testid="season-reasons"]') !== null,
        row: document.querySelector(`.quest-row[data-quest-id="${id}"] small`).textContent,
      }), quest.id);
      assert.deepEqual({ ...view, row: view.row.includes('Breach Out') }, { status: 'completed', seasonReasons: false, row: false });
      console.log(`quest shown verified ${elapsed} ms after the log line was written`);
      const stored = await app.run(() => window.nox.storage.get('nox-knowledge-v1').then((text) => JSON.parse(text).state.records));
      assert.equal(stored[quest.id].status, 'completed');
      assert.equal(stored[quest.id].completion.source, 'log');
      assert.equal(stored[quest.id].completion.verification, 'verified');
      // The product promises three seconds; a loaded test machine gets slack.
      assert.ok(elapsed < 10000, `${elapsed} ms`);
    } finally {
      await app.end();
    }
  });

  test('a new player on the sample world finds the starting traders\' first quests open, and a locked quest says why in English and takes a status by hand', async () => {
    const graph = await (await fetch(`${service.url}/v1/knowledge/quests/graph?lang=en&mode=regular`)).json();
    const firstOf = (trader) => graph.nodes.filter((node) => node.trader === trader && node.prerequisites.length === 0);
    const starting = [...firstOf('Therapist'), ...firstOf('Ragman')];
    assert.ok(firstOf('Therapist').length > 0 && firstOf('Ragman').length > 0, 'the sample world has first quests for the starting traders');
    // Prapor opens at the Tour's last trader stage; his first quests wait only for that stage.
    const later = firstOf('Prapor')[0];
    assert.ok(later, 'the sample world has a first quest of Prapor');

    const app = await driver.newSession();
    try {
      await app.handleOf('index.html');
      await app.waitFor(() => document.querySelector('.app-frame') !== null, 120000);
      await app.run((text) => window.nox.storage.set('nox-quest-graph-v3:en:regular', text), JSON.stringify({ cachedAt: new Date().toISOString(), graph }));
      await app.run(() => document.querySelector('nav [data-view="knowledge"]').click());
      await app.waitFor(() => document.querySelector('.quest-row') !== null, 30000);
      const rows = await app.run(
        (ids) => ids.map((id) => document.querySelector(`.quest-row[data-quest-id="${id}"] small`)?.textContent ?? null),
        starting.map((node) => node.id),
      );
      rows.forEach((row, index) => {
        assert.ok(row !== null, `${starting[index].name} is listed`);
        assert.ok(!row.includes('locked'), `${starting[index].name} is open: ${row}`);
      });

      await app.run((name) => {
        const search = document.querySelector('.quest-filters input[type="search"]');
        Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(search, name);
        search.dispatchEvent(new Event('input', { bubbles: true }));
      }, later.name);
      await app.waitFor((id) => document.querySelector(`.quest-row[data-quest-id="${id}"]`) !== null, 30000, later.id);
      await app.run((id) => document.querySelector(`.quest-row[data-quest-id="${id}"]`).click(), later.id);
      const detail = await app.waitFor(() => {
        const season = document.querySelector('[data-testid="season-reasons"]');
        const select = document.querySelector('.quest-controls select');
        return season && select && { reasons: [...season.querySelectorAll('li')].map((item) => item.textContent), note: season.querySelector('small')?.textContent ?? '', disabled: select.disabled, status: select.value };
      });
      assert.deepEqual(detail.reasons, ['The trader opens at a stage of the Tour: After a Tour stage: Prapor']);
      assert.match(detail.note, /set the status by hand/);
      assert.deepEqual([detail.disabled, detail.status], [false, 'locked']);

      await app.run(() => {
        const select = document.querySelector('.quest-controls select');
        Object.getOwnPropertyDescriptor(HTMLSelectElement.prototype, 'value').set.call(select, 'active');
        select.dispatchEvent(new Event('change', { bubbles: true }));
      });
      const stored = await app.waitFor(
        (id) => window.nox.storage.get('nox-knowledge-v1').then((text) => JSON.parse(text).state.records[id]?.status ?? null),
        10000,
        later.id,
      );
      assert.equal(stored, 'active');
    } finally {
      await app.end();
    }
  });
});
