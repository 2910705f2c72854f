// The desktop app driven end to end: the command channel, the event bus, deep links and the
// second launch, window permissions, the page's security policy and closing.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, describe, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { until } from './display.mjs';
import { Driver, appBinary, makeAppHome } from './webdriver.mjs';

const invoke = (cmd, args) =>
  window.__NOX_IPC__.invoke(cmd, args).then(
    (value) => ({ value }),
    (error) => ({ error }),
  );

// Collects every event of the given names into window.__received.
const record = (names) => {
  window.__received = window.__received || [];
  return Promise.all(
    names.map((name) =>
      window.__NOX_IPC__.listen(name, (e) => window.__received.push({ event: e.event, payload: e.payload })),
    ),
  ).then(() => true);
};

function diagnosticsLines(home) {
  const text = readFileSync(path.join(home.dataFolder, 'logs', 'nox-desktop.jsonl'), 'utf8');
  return text.trimEnd().split('\n').map((line) => JSON.parse(line));
}

// Other tests on the same display may show a main window too: the pid picks this app's.
const MAIN_TITLE = 'НОКС — Кестрел Рейдмейт';
const closeMainWindow = (pid) => spawnSync(process.env.NOX_CLOSE_WINDOW, [MAIN_TITLE, String(pid)]).status;
const mainWindowExists = (pid) => spawnSync(process.env.NOX_CLOSE_WINDOW, ['--find', MAIN_TITLE, String(pid)]).status === 0;

// Resolves to `value` after `ms`; its timer does not keep the test file's process alive once the
// race it was in is decided (a pending 2-minute timer held every run back that long).
const deadline = (ms, value) => sleep(ms, value, { ref: false });

function runApp(home, args) {
  return spawnSync(appBinary, args, { env: home.env, timeout: 60000, encoding: 'utf8' });
}

describe('running app', () => {
  let home;
  let driver;
  let session;
  let main;
  let overlay;

  before(async () => {
    home = makeAppHome();
    driver = await Driver.start(home.env);
    session = await driver.newSession(['nox://quest/first-launch']);
    main = await session.handleOf('index.html');
    await session.waitFor(() => typeof window.nox === 'object');
    overlay = await session.overlayHandle();
    await session.switchTo(main);
  });

  after(async () => {
    await session?.end();
    driver?.stop();
    home?.remove();
  });

  test('a page call through the bridge writes the diagnostics line', async () => {
    await session.switchTo(main);
    assert.equal(await session.run(() => window.nox.runtime.log('e2e probe/one!', 'from "the" page')), null);
    // The interface writes its own entries too; find ours.
    const last = diagnosticsLines(home).findLast((line) => line.detail === 'from "the" page');
    assert.deepEqual(Object.keys(last), ['at', 'event', 'detail']);
    assert.equal(last.event, 'e2eprobeone');
    assert.equal(last.detail, 'from "the" page');
    assert.match(last.at, /\+00:00$/);
  });

  test('a detail cut inside an emoji is logged with a replacement character', async () => {
    await session.switchTo(main);
    // Cut in the page: the driver's own JSON would not carry a lone surrogate.
    const cut = () => window.nox.runtime.log('e2e cut', `note ${'\u{1F600}'.slice(0, 1)}`);
    assert.equal(await session.run(cut), null);
    const last = diagnosticsLines(home).findLast((line) => line.event === 'e2ecut');
    assert.equal(last?.detail, 'note \uFFFD');
  });

  test('commands answer null, argument errors and unknown names with their texts', async () => {
    await session.switchTo(main);
    assert.deepEqual(await session.run(invoke, 'desktop_log', { event: 'a', detail: 'b', extra: 1 }), { value: null });
    assert.deepEqual(await session.run(invoke, 'desktop_log', { detail: 'b' }), {
      error: 'invalid args `event` for command `desktop_log`: command desktop_log missing required key event',
    });
    assert.deepEqual(await session.run(invoke, 'desktop_log', { event: 'a', detail: 5 }), {
      error: 'invalid args `detail` for command `desktop_log`: invalid type: integer `5`, expected a string',
    });
    assert.deepEqual(await session.run(invoke, 'no_such_command', {}), { error: 'Command no_such_command not found' });
  });

  test('deep documents and exact fractions cross the channel', async () => {
    await session.switchTo(main);
    const relayed = await session.run(() => {
      let deep = { leaf: 0.1 + 0.2 };
      for (let i = 0; i < 60; i += 1) deep = { next: deep };
      return new Promise((resolve) => {
        window.__NOX_IPC__.listen('nox:e2e-deep', (e) => resolve(JSON.stringify(e.payload) === JSON.stringify(deep)))
          .then(() => window.__NOX_IPC__.emit('nox:e2e-deep', deep));
      });
    });
    assert.equal(relayed, true);
  });

  test('events for one window reach only it; page emits reach every window intact', async () => {
    for (const handle of [main, overlay]) {
      await session.switchTo(handle);
      await session.run(() => { window.__received = []; return true; });
      await session.run(record, ['nox://overlay-state', 'nox:e2e-broadcast']);
    }
    await session.switchTo(main);
    const snapshot = { elapsedSec: 5, pmcKd: 1.5, lootValue: 100, raidCount: 2, survivalRate: 50, active: true, extra: 'x' };
    assert.deepEqual(await session.run(invoke, 'desktop_update_overlay', { snapshot }), { value: null });
    const tricky = { text: 'quote " back \\ line\u2028sep </script><script>alert(1)</script> \u0000 end', n: [1, 2.5] };
    await session.run((payload) => window.__NOX_IPC__.emit('nox:e2e-broadcast', payload), tricky);

    const expectedState = { active: true, elapsedSec: 5, lootValue: 100, pmcKd: 1.5, raidCount: 2, survivalRate: 50 };
    await session.switchTo(overlay);
    const overlayGot = await session.waitFor(() => window.__received.length >= 2 && window.__received);
    assert.deepEqual(overlayGot, [
      { event: 'nox://overlay-state', payload: expectedState },
      { event: 'nox:e2e-broadcast', payload: tricky },
    ]);
    await session.switchTo(main);
    const mainGot = await session.waitFor(() => window.__received.length >= 1 && window.__received);
    await sleep(300); // give a wrongly routed overlay event time to arrive
    assert.deepEqual(await session.run(() => window.__received), [{ event: 'nox:e2e-broadcast', payload: tricky }]);
    assert.equal(mainGot.length, 1);
  });

  test('the overlay may not use the main window\'s plugin commands', async () => {
    await session.switchTo(overlay);
    for (const cmd of ['plugin:deep-link|get_current', 'plugin:opener|open_url', 'plugin:process|restart', 'plugin:updater|check']) {
      assert.deepEqual(await session.run(invoke, cmd, {}), { error: `${cmd} not allowed on window overlay` });
    }
    assert.deepEqual(await session.run(invoke, 'plugin:app|version', {}), { value: '3.4.2' });
    await session.switchTo(main);
    assert.deepEqual(await session.run(invoke, 'plugin:deep-link|get_current', {}), { value: ['nox://quest/first-launch'] });
    assert.deepEqual(await session.run(invoke, 'plugin:opener|open_url', { url: 'file:///etc/passwd' }), {
      error: 'only http and https URLs can be opened',
    });
  });

  test('the page runs under the content security policy', async () => {
    await session.switchTo(main);
    // script-src 'self' without 'unsafe-eval': string evaluation must be refused.
    const outcome = await session.run(() => {
      try {
        return `ran: ${(0, eval)('1 + 1')}`;
      } catch (error) {
        return error.name;
      }
    });
    assert.equal(outcome, 'EvalError');
  });

  test('the bundle is served with types the page accepts', async () => {
    await session.switchTo(main);
    // A style sheet served with a wrong type is fetched but left empty.
    const sheets = await session.run(() => [...document.styleSheets].map((sheet) => sheet.cssRules.length));
    assert.ok(sheets.length > 0);
    assert.ok(sheets.every((rules) => rules > 0), String(sheets));
    const type = await session.run(() =>
      fetch(document.querySelector('link[rel=stylesheet]').href).then((r) => r.headers.get('content-type')));
    assert.equal(type, 'text/css');
  });

  test('a second launch hands its URL over and exits 0', async () => {
    await session.switchTo(main);
    await session.run(() => { window.__received = []; return true; });
    await session.run(record, ['deep-link://new-url']);
    const second = runApp(home, ['--ignored', 'nox://item/5449016a4bdc2d6f028b456f']);
    assert.equal(second.status, 0, second.stderr);
    const got = await session.waitFor(() => window.__received.find((e) => e.event === 'deep-link://new-url'));
    assert.deepEqual(got.payload, ['nox://item/5449016a4bdc2d6f028b456f']);
    assert.equal((await session.windowHandles()).length, 2);
  });

  test('a page that asked to handle closing gets the request, then ends the app', async () => {
    await session.switchTo(main);
    await session.run(() => { window.__received = []; return true; });
    await session.run(record, ['nox://close-requested']);
    assert.deepEqual(await session.run(invoke, 'plugin:window|set_close_handler', { enabled: true }), { value: null });
    assert.equal(closeMainWindow(home.appPid()), 0);
    await session.waitFor(() => window.__received.some((e) => e.event === 'nox://close-requested'));
    assert.equal(runApp(home, []).status, 0, 'the app still runs and takes the second launch');
    await session.run(invoke, 'plugin:window|close', {}).catch(() => null);
  });
});

describe('closing the main window', () => {
  // The app once its main window exists; `pageCalled` resolves when its page sent its first command.
  async function startApp(home) {
    const child = spawn(appBinary, [], { env: { ...home.env, NOX_TEST_REPORT_FIRST_COMMAND: '1' }, stdio: ['ignore', 'ignore', 'pipe'] });
    const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
    let stderr = '';
    const pageCalled = new Promise((resolve) => {
      child.stderr.on('data', (chunk) => {
        stderr += chunk;
        if (stderr.includes('first command from the main page')) resolve(true);
      });
      child.stderr.on('end', () => resolve(false));
    });
    await until(() => mainWindowExists(child.pid), 'the main window', 120000);
    return { child, exited, pageCalled };
  }

  test('without a page that handles it, the application ends', async () => {
    const home = makeAppHome();
    try {
      const { child, exited, pageCalled } = await startApp(home);
      assert.ok(await pageCalled, 'the page called the core');
      assert.equal(closeMainWindow(child.pid), 0);
      const code = await Promise.race([exited, deadline(30000, 'still running')]);
      assert.equal(code, 0);
    } finally {
      home.remove();
    }
  });

  test('later launches give up on a frozen first instance, say so and exit 1', async () => {
    const home = makeAppHome();
    const first = await startApp(home);
    first.child.kill('SIGSTOP');
    try {
      // More launches than the listening backlog holds: some wait to connect, some for the answer.
      const launches = Array.from({ length: 12 }, () => {
        const child = spawn(appBinary, ['nox://quest/frozen'], { env: home.env, stdio: ['ignore', 'ignore', 'pipe'] });
        let stderr = '';
        child.stderr.on('data', (chunk) => { stderr += chunk; });
        return new Promise((resolve) => child.on('close', (code) => resolve({ code, stderr })));
      });
      const ended = await Promise.race([Promise.all(launches), deadline(120000, 'still waiting')]);
      assert.notEqual(ended, 'still waiting');
      for (const { code, stderr } of ended) {
        assert.equal(code, 1);
        assert.match(stderr, /the running instance did not take the command line within 10 seconds/);
      }
    } finally {
      first.child.kill('SIGKILL');
      await first.exited;
      home.remove();
    }
  });

  test('a killed first instance does not block the next start', async () => {
    const home = makeAppHome();
    try {
      const first = await startApp(home);
      first.child.kill('SIGKILL');
      await first.exited;
      const next = await startApp(home);
      const early = await Promise.race([next.exited, deadline(2000, 'running')]);
      assert.equal(early, 'running');
      assert.equal(runApp(home, ['nox://quest/x']).status, 0);
      next.child.kill();
      await next.exited;
    } finally {
      home.remove();
    }
  });
});
