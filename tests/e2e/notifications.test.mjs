// System notifications from the app's page: the core grants them when the page asks, the
// notification reaches the desktop's notification service with its title, body and tag, and the
// grant holds for the next start.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import { until } from './display.mjs';
import { startSessionBus } from './secretService.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

/** The test's notification service on the home's bus; `lines()` are the notifications shown. */
async function startNotificationServer(env) {
  const server = spawn(process.env.NOX_NOTIFICATION_SERVER, [], { env, stdio: ['ignore', 'pipe', 'ignore'] });
  let text = '';
  server.stdout.on('data', (chunk) => (text += chunk));
  const lines = () => text.split('\n').filter(Boolean);
  await until(() => lines()[0] === 'ready', 'the notification service');
  return { shown: () => lines().slice(1), stop: () => server.kill() };
}

describe('system notifications', () => {
  let home;
  let bus;
  let notifications;
  let driver;

  before(async () => {
    home = makeAppHome();
    bus = await startSessionBus(home);
    notifications = await startNotificationServer(home.env);
    driver = await Driver.start(home.env);
  });

  after(() => {
    driver?.stop();
    notifications?.stop();
    bus?.kill();
    home?.remove();
  });

  test('granted on request, shown through the notification service, still granted after a restart', async () => {
    const first = await driver.openDashboard();
    assert.equal(await first.run(() => Notification.permission), 'default');
    // WebKit asks only on a click of the player's: a button clicked through real input.
    await first.run(() => {
      const ask = Object.assign(document.createElement('button'), { id: 'e2e-ask', textContent: 'ask' });
      ask.style.cssText = 'position: fixed; inset: 0 auto auto 0; z-index: 99999; width: 120px; height: 40px';
      ask.onclick = () => Notification.requestPermission().then((answer) => (window.__answer = answer));
      document.body.append(ask);
      return true;
    });
    const button = await first.call('POST', '/element', { using: 'css selector', value: '#e2e-ask' });
    await first.call('POST', `/element/${Object.values(button)[0]}/click`, {});
    await first.waitFor(() => window.__answer !== undefined);
    assert.equal(await first.run(() => window.__answer), 'granted');
    // The answer may reach the page before the page's own permission state shows the grant; a
    // notification made before that is dropped.
    await first.waitFor(() => Notification.permission === 'granted');
    await first.run(() => {
      new Notification('Крафт завершён', { body: 'Патроны 7.62', tag: 'craft:e2e-1' });
      return true;
    });
    await until(() => notifications.shown().length > 0, 'the notification');
    assert.deepEqual(notifications.shown(), ['Крафт завершён\tПатроны 7.62']);
    await first.end();

    const second = await driver.openDashboard();
    assert.equal(await second.run(() => Notification.permission), 'granted');
    await second.end();
  });
});
