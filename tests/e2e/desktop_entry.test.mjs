// Registering the app as the handler of "nox" links in a private desktop profile, and a link
// opened through xdg-open reaching the running app.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, readFileSync, realpathSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { Driver, appBinary, makeAppHome } from './webdriver.mjs';

const script = path.resolve(import.meta.dirname, '../../tools/desktop_entry.sh');

describe('desktop entry', () => {
  let home;
  let env;
  let entry;
  let icon;
  const run = (command, args) => spawnSync(command, args, { env, timeout: 60000, encoding: 'utf8' });
  const defaultHandler = () => run('xdg-mime', ['query', 'default', 'x-scheme-handler/nox']).stdout.trim();

  before(() => {
    home = makeAppHome();
    // The generic desktop path of xdg-utils: what a plain X11 session without a desktop uses.
    env = { ...home.env, XDG_CONFIG_HOME: path.join(home.root, 'config'), XDG_CURRENT_DESKTOP: 'X-Generic' };
    delete env.BROWSER;
    entry = path.join(env.XDG_DATA_HOME, 'applications', 'com.nox.raidmate.desktop');
    icon = path.join(env.XDG_DATA_HOME, 'icons', 'hicolor', 'scalable', 'apps', 'com.nox.raidmate.svg');
  });

  after(() => home?.remove());

  test('install names the entry as the default handler of nox links', () => {
    assert.equal(defaultHandler(), '');
    const installed = run(script, ['install', appBinary]);
    assert.equal(installed.status, 0, installed.stderr);
    assert.equal(defaultHandler(), 'com.nox.raidmate.desktop');
    const text = readFileSync(entry, 'utf8');
    assert.match(text, /^MimeType=x-scheme-handler\/nox;$/m);
    assert.ok(text.split('\n').includes(`Exec=${realpathSync(appBinary)} %u`), text);
    assert.match(text, /^Icon=com\.nox\.raidmate$/m);
    assert.match(readFileSync(icon, 'utf8'), /^<svg /);
  });

  test('xdg-open delivers a nox link to the running app', async () => {
    const driver = await Driver.start(env);
    const session = await driver.newSession([]);
    try {
      await session.switchTo(await session.handleOf('index.html'));
      await session.run(() => {
        window.__links = [];
        return window.__NOX_IPC__.listen('deep-link://new-url', (e) => window.__links.push(e.payload)).then(() => true);
      });
      const opened = run('xdg-open', ['nox://quest/opened-by-xdg-open']);
      assert.equal(opened.status, 0, opened.stderr);
      assert.deepEqual(await session.waitFor(() => window.__links[0]), ['nox://quest/opened-by-xdg-open']);
    } finally {
      await session.end();
      driver.stop();
    }
  });

  test('uninstall removes the entry, the icon and the default', () => {
    const removed = run(script, ['uninstall']);
    assert.equal(removed.status, 0, removed.stderr);
    assert.equal(defaultHandler(), '');
    assert.deepEqual([existsSync(entry), existsSync(icon)], [false, false]);
  });
});
