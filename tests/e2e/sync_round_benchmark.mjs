// Cloud sync rounds in the desktop app against the project's own service on loopback: a journal of
// 20 sessions × 1 000 raids stored through the core and synchronised once, then one raid changed
// per round. A round is timed in the page from the engine's "syncing" status to its "success"
// (the profile and the exchange through the core's account client, the outbox in its database,
// the stores this page did not write itself read through the core); target under 100 ms.
import { journalFixture } from '../../interface/e2e/journalFixture.mjs';
import { startNoxService } from '../../interface/e2e/noxService.mjs';
import { startSecretService } from './secretService.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const RUNS = 9;
const median = (samples) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)];

// In the page: presses the account card's button and answers the run's time, from its "syncing"
// status to its "success".
function timedSynchronize() {
  return new Promise((resolve, reject) => {
    let start = null;
    const listener = (event) => {
      const { state, message } = event.detail;
      if (state === 'syncing') start = performance.now();
      else if (start !== null && (state === 'success' || state === 'error')) {
        window.removeEventListener('nox:sync-status', listener);
        if (state === 'success') resolve(performance.now() - start);
        else reject(new Error(message));
      }
    };
    window.addEventListener('nox:sync-status', listener);
    [...document.querySelectorAll('button')].find((b) => b.textContent === 'Synchronize' && !b.disabled).click();
  });
}

const service = await startNoxService(['app://localhost']);
const home = makeAppHome();
home.env.NOX_API_URL = service.url;
const secrets = await startSecretService(home);
const driver = await Driver.start(home.env);
try {
  const page = await driver.newSession();
  await page.handleOf('index.html');
  await page.waitFor(() => document.querySelector('.app-frame') !== null, 30000);
  await page.run(() => document.querySelector('.modal.onboarding .icon-button')?.click());
  await page.run(() => [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'EN-US').click());
  await page.run((email) => window.nox.account.signup(email, 'correct horse battery', 'Bench'), `bench-${Date.now()}@example.org`);
  await page.run(() => document.querySelector('nav [data-view="settings"]').click());
  const ready = () => [...document.querySelectorAll('button')].some((b) => b.textContent === 'Synchronize' && !b.disabled);
  await page.waitFor(ready, 30000);

  const journal = journalFixture({ sessions: 20, raidsPerSession: 1000 });
  const store = () => page.run((text) => window.nox.storage.set('nox-journal-v1', text), JSON.stringify({ state: journal, version: 1 }));
  await store();
  const first = await page.run(timedSynchronize);
  console.log(`desktop app: first upload of 20 × 1 000 raids in ${first.toFixed(0)} ms`);

  const rounds = [];
  for (let run = 0; run < RUNS; run += 1) {
    journal.history[run % 20].raids[run * 7].pmcKills += 1;
    await store();
    await page.waitFor(ready, 30000);
    rounds.push(await page.run(timedSynchronize));
  }
  console.log(`desktop app: one raid changed in 20 × 1 000: median ${median(rounds).toFixed(1)} ms of ${RUNS} ` +
    `(${rounds.map((time) => time.toFixed(0)).join(', ')}; target < 100)`);
  await page.end();
} finally {
  driver.stop();
  secrets.stop();
  home.remove();
  service.close();
}
