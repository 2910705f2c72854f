// A post-raid summary to its draft in the desktop app, warm: the summary is the game's newest
// screenshot, and each run times the press of "Latest screenshot" in the recognition window to
// the draft on screen (capture, picture load, preprocessing, raw pixels to the core, its text
// recognition, parsing). The engine is loaded by a first run that is not counted.
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { drawScreen, RAID_SUMMARY } from './gameScreens.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const RUNS = 9;

function timeDraft() {
  return new Promise((resolve, reject) => {
    const panel = document.querySelector('[data-testid="recognition-panel"]');
    const start = performance.now();
    const observer = new MutationObserver(() => {
      if (panel.querySelector('.screen-error')) reject(new Error(panel.querySelector('.screen-error').textContent));
      if (!panel.querySelector('[data-testid="raid-review"]')) return;
      observer.disconnect();
      resolve(performance.now() - start);
    });
    observer.observe(panel, { childList: true, subtree: true });
    panel.querySelector('.screen-sources .button.primary').click();
  });
}

const anotherShot = () => {
  document.querySelector('[data-testid="raid-review"] .modal-actions .button:not(.primary)').click();
  return true;
};

const median = (samples) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)];

const home = makeAppHome();
const screenshots = path.join(home.root, 'Documents', 'Escape from Tarkov', 'Screenshots');
mkdirSync(screenshots, { recursive: true });
drawScreen(path.join(screenshots, '2024-05-13[16-01]_summary.png'), RAID_SUMMARY);
const driver = await Driver.start(home.env);
try {
  const session = await driver.newSession();
  await session.handleOf('index.html');
  await session.waitFor(() => document.querySelector('[data-testid="open-recognition"]') !== null, 20000);
  await session.run(() => document.querySelector('[data-testid="open-recognition"]').click());
  await session.waitFor(() => document.querySelector('[data-testid="recognition-panel"] .screen-sources') !== null, 20000);
  const cold = await session.run(timeDraft);
  const warm = [];
  for (let i = 0; i < RUNS; i += 1) {
    await session.run(anotherShot);
    await session.waitFor(() => document.querySelector('[data-testid="recognition-panel"] .screen-sources') !== null);
    warm.push(await session.run(timeDraft));
  }
  console.log(
    `screen recognition: raid summary (1920×1080) to draft in the desktop app, median of ${RUNS} warm runs ` +
      `${median(warm).toFixed(0)} ms (target < 300 ms), best ${Math.min(...warm).toFixed(0)} ms; first run with the engine's load ${cold.toFixed(0)} ms`,
  );
  await session.end();
} finally {
  driver.stop();
  home.remove();
}
