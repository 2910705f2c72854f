// Sessions from the game: a dated log folder in the configured log folder, lines appended as the
// game writes them, a process named like the game, and the journal kept across a restart.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { until } from './display.mjs';
import { logLine, whenFollowed, writeGameLog } from './gameLog.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

function query(databaseFile, sql) {
  return execFileSync('sqlite3', ['-readonly', '-separator', '|', databaseFile, sql], { encoding: 'utf8' }).trim();
}

describe('sessions from the game log', () => {
  let home;
  let driver;
  let logFile;
  let game;

  before(async () => {
    home = makeAppHome();
    // The dashboard's texts below are the Russian ones of a system without a language of its own.
    driver = await Driver.start({ ...home.env, LANG: 'C.UTF-8', LC_ALL: '', LANGUAGE: '' });
    logFile = writeGameLog(path.join(home.root, 'Logs'));
    writeFileSync(logFile.replace('application_000', 'backend_000'), '');
  });

  after(() => {
    game?.kill();
    driver?.stop();
    home?.remove();
  });

  const sessionActive = () => document.querySelector('[data-testid="session-state"].active') !== null;
  const storedJournal = () => window.nox.storage.get('nox-journal-v1').then((text) => text && JSON.parse(text).state);

  const logNotice = () => {
    const notice = document.querySelector('[data-testid="game-log-notice"]');
    return notice && { found: notice.classList.contains('found'), text: notice.textContent };
  };

  test('a raid in the log starts a session, its end offers a record, and the game ending ends the session', async () => {
    const app = await driver.openDashboard();
    try {
      // A first run without the game: the dashboard says where to set the logs' folder.
      const missing = await app.waitFor(logNotice);
      assert.equal(missing.found, false);
      assert.match(missing.text, /Logs/);
      await app.run((dir) => window.nox.runtime.setGameLogDirectory(dir), path.join(home.root, 'Logs'));
      const found = await app.waitFor(() => {
        const notice = document.querySelector('[data-testid="game-log-notice"].found');
        return notice && notice.textContent;
      });
      assert.ok(found.includes(path.join(home.root, 'Logs')), found);
      // Only the real-form application log is followed, not the backend log beside it.
      assert.equal(await app.waitFor(() => window.nox.runtime.gameLogStatus().then((s) => s.files === 1)), true);
      await whenFollowed(home, logFile);
      assert.equal(await app.run(sessionActive), false);

      appendFileSync(logFile, logLine('application|TRACE-NetworkGameCreate profileStatus: Location: bigmap, Sid: x'));
      appendFileSync(logFile, logLine('application|GameStarting'));
      await app.waitFor(sessionActive);
      assert.equal(await app.run(() => sessionStorage.getItem('nox-active-raid-map-v1')), 'customs');
      // The running raid shows with its map and counts as time in raids while it lasts.
      assert.match(await app.waitFor(() => document.querySelector('[data-testid="running-raid"]')?.textContent), /Таможня/);
      await app.waitFor(() => document.querySelector('[data-testid="time-in-raids"]').textContent >= '00:00:02');

      appendFileSync(logFile, logLine('application|GameStopped'));
      await app.waitFor(() => document.querySelector('[data-testid="raid-record-prompt"]') !== null);
      assert.match(await app.run(() => document.querySelector('[data-testid="raid-record-prompt"]').textContent), /Таможня/);
      assert.equal(await app.run(() => document.querySelector('[data-testid="running-raid"]')), null);
      // The prompt floats over the frame, which keeps the window's height, sidebar included.
      const layout = await app.run(() => {
        const box = (selector) => document.querySelector(selector).getBoundingClientRect();
        return { window: window.innerHeight, frame: box('.app-frame').height, sidebar: box('.sidebar').height, prompt: getComputedStyle(document.querySelector('[data-testid="raid-record-prompt"]')).position };
      });
      assert.deepEqual(layout, { window: layout.window, frame: layout.window, sidebar: layout.window, prompt: 'fixed' });
      await app.run(() => document.querySelector('[data-testid="raid-record-prompt"] [data-result="survived"]').click());

      const journal = await app.waitFor(() =>
        window.nox.storage.get('nox-journal-v1').then((text) => {
          const state = text && JSON.parse(text).state;
          return state?.activeSession?.raids.length === 1 ? state : null;
        }));
      assert.deepEqual(
        { ...journal.activeSession.raids[0], id: undefined, startedAt: undefined, durationSec: undefined },
        { id: undefined, startedAt: undefined, durationSec: undefined, map: 'Таможня', result: 'survived', pmcKills: 0, aiKills: 0, experience: 0, lootValue: 0, dataQuality: 'event-only' },
      );
      const database = path.join(home.dataFolder, 'nox-state.db');
      assert.equal(query(database, 'SELECT map, result, data_quality FROM raids'), 'Таможня|survived|event-only');
      assert.equal(query(database, 'SELECT count(*) FROM sessions WHERE is_active = 1'), '1');

      // A process named like the game appears and ends: the session ends with it.
      game = spawn('sleep', ['600'], { argv0: 'EscapeFromTarkov.exe', stdio: 'ignore' });
      // The process watch looks every 5 seconds and must see the game running first.
      await until(() => home.diagnostics().includes('game_process/running'), 'the process watch to see the game', 60000);
      game.kill();
      game = undefined;
      await app.waitFor(() => !document.querySelector('[data-testid="session-state"].active'));
      const ended = await app.waitFor(() =>
        window.nox.storage.get('nox-journal-v1').then((text) => {
          const state = text && JSON.parse(text).state;
          return state && state.activeSession === null && state.history.length === 1 ? state : null;
        }));
      assert.equal(ended.history[0].raids.length, 1);
      assert.equal(query(database, 'SELECT count(*) FROM sessions WHERE is_active = 0'), '1');
    } finally {
      await app.end();
    }

    const restarted = await driver.openDashboard();
    try {
      const journal = await restarted.waitFor(storedJournal);
      assert.equal(journal.activeSession, null);
      assert.equal(journal.history[0].raids[0].dataQuality, 'event-only');
      // The dashboard shows the last finished session.
      await restarted.waitFor(() => document.querySelectorAll('[data-testid="session-dashboard"] .raid-row').length === 1);
    } finally {
      await restarted.end();
    }
  });
});
