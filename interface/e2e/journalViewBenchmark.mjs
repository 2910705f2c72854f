// The journal view's first render with a journal of 20 sessions x 1 000 raids, in Chromium on
// the plain-browser build (the core's storage refuses a value of this size, the browser's local
// storage holds it): from the click on its navigation entry to the committed view. The first
// display also loads the view's code; later displays are the render alone. The session view's
// display in the same page is printed beside it as the frame's own share.
import { buildAndServe, launchBrowser, startFakeService } from './harness.mjs';
import { journalEnvelope } from './journalFixture.mjs';

const RUNS = 5;

function timeDisplay([view, selector]) {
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

const service = await startFakeService();
const site = await buildAndServe(service.url);
const browser = await launchBrowser();
try {
  const context = await browser.newContext({ viewport: { width: 1180, height: 720 } });
  await context.addInitScript((journal) => {
    localStorage.setItem('nox-onboarding-v1', 'done');
    localStorage.setItem('nox-journal-v1', journal);
  }, journalEnvelope({ sessions: 20, raidsPerSession: 1000 }));
  const page = await context.newPage();
  await page.goto(site.url);
  await page.locator('[data-testid="session-dashboard"] .raid-row').first().waitFor();
  const first = await page.evaluate(timeDisplay, ['journal', '[data-testid="journal-view"]']);
  const journal = [];
  const frame = [];
  for (let i = 0; i < RUNS; i += 1) {
    frame.push(await page.evaluate(timeDisplay, ['session', '[data-testid="session-dashboard"]']));
    journal.push(await page.evaluate(timeDisplay, ['journal', '[data-testid="journal-view"]']));
  }
  const median = (samples) => samples.sort((a, b) => a - b)[Math.floor(samples.length / 2)];
  console.log(
    `journal: view with 20 sessions x 1 000 raids in Chromium: first display ${first.toFixed(0)} ms, ` +
      `render median of ${RUNS} ${median(journal).toFixed(0)} ms (target < 100 ms); session view beside it ${median(frame).toFixed(0)} ms`,
  );
} finally {
  await browser.close();
  site.close();
  service.close();
}
