// Operations-view figures in the plain-browser build (Chromium) against the project's own service
// with its sample world: from the click on the view's navigation entry to the first displayed tab
// (quest graph, item catalogue and the shipped planning data loaded together).
import { mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { buildInto, launchBrowser, serveFolder, startNoxService } from './harness.mjs';
import { timedOperationsDisplay } from './operationsDisplay.mjs';

const RUNS = 5;
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const work = mkdtempSync(join(tmpdir(), 'nox-operations-bench-'));
const browser = await launchBrowser();
let site;
let service;
try {
  site = await serveFolder(join(work, 'site'));
  service = await startNoxService([site.url]);
  await buildInto(site.folder, service.url);
  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(() => {
    localStorage.setItem('nox-onboarding-v1', 'done');
    localStorage.setItem('nox-preferences-v1', JSON.stringify({ state: { locale: 'en' }, version: 1 }));
  });
  const page = await context.newPage();
  const firsts = [];
  for (let i = 0; i < RUNS; i += 1) {
    await page.goto(site.url);
    await page.locator('nav [data-view="operations"]').waitFor();
    firsts.push(await page.evaluate(timedOperationsDisplay));
  }
  const counts = await page.locator('.ops-header p').textContent();
  console.log(`operations: machine load average ${loadavg()[0].toFixed(1)} during the run`);
  console.log(`operations: first display of the view with the sample world (${counts.trim()}), median of ${RUNS}: ${median(firsts).toFixed(0)} ms`);
  await context.close();
} finally {
  await browser.close();
  site?.close();
  service?.close();
  rmSync(work, { recursive: true, force: true });
}
