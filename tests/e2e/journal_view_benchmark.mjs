// The journal view with a journal of 20 sessions x 1 000 raids in the desktop app: the journal is
// stored through the core, the page reloaded, and the view displayed from the click on its
// navigation entry to the committed view. The first display is timed twice: once the page has
// been idle for a few seconds after start (the app prepares the view then), and at once when the
// session view appears (nothing prepared yet). Later displays in the same page are printed beside
// them, and the session view's display as the frame's own share.
import { setTimeout as sleep } from 'node:timers/promises';
import { journalEnvelope } from '../../interface/e2e/journalFixture.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const RUNS = 5;
const SETTLE_MS = 3000;

function timeDisplay(view, selector) {
  return new Promise((resolve) => {
    const start = performance.now();
    const observer = new MutationObserver(() => {
      if (!document.querySelector(selector)) return;
      observer.disconnect();
      resolve(performance.now() - start);
    });
    observer.observe(document.body, { childList: true, subtree: true });
    document.querySelector(`nav [data-view="${view}"]`).click();
  });
}

const median = (samples) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)];
const dashboardShown = () => document.querySelector('[data-testid="session-dashboard"] .raid-row') !== null;

const home = makeAppHome();
const driver = await Driver.start(home.env);
try {
  const session = await driver.openDashboard();
  const journal = journalEnvelope({ sessions: 20, raidsPerSession: 1000 });
  await session.run((text) => window.nox.storage.set('nox-journal-v1', text), journal);

  const settled = [];
  const immediate = [];
  const journalRenders = [];
  const frames = [];
  for (let i = 0; i < RUNS; i += 1) {
    for (const firsts of [settled, immediate]) {
      await session.call('POST', '/url', { url: 'app://localhost/index.html' });
      await session.waitFor(dashboardShown, 20000);
      if (firsts === settled) await sleep(SETTLE_MS);
      firsts.push(await session.run(timeDisplay, 'journal', '[data-testid="journal-view"]'));
    }
    frames.push(await session.run(timeDisplay, 'session', '[data-testid="session-dashboard"]'));
    journalRenders.push(await session.run(timeDisplay, 'journal', '[data-testid="journal-view"]'));
  }
  console.log(
    `journal: view with 20 sessions x 1 000 raids (${(journal.length / 1e6).toFixed(1)} MB stored) in the desktop app, medians of ${RUNS}: ` +
      `first display ${SETTLE_MS / 1000} s after start ${median(settled).toFixed(0)} ms (target < 100 ms); ` +
      `first display the moment the page shows ${median(immediate).toFixed(0)} ms; later displays ${median(journalRenders).toFixed(0)} ms; ` +
      `session view beside it ${median(frames).toFixed(0)} ms`,
  );
  await session.end();
} finally {
  driver.stop();
  home.remove();
}
