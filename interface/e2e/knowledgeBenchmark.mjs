// Quests-view figures in the plain-browser build (Chromium), against the project's own service
// loaded with a generated world of 500 quests: graph answer to first rendered list, a search
// keystroke to the updated list, and the size of the stored progress with 500 records.
import { execFileSync } from 'node:child_process';
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { buildInto, launchBrowser, serveFolder, startNoxService } from './harness.mjs';

const QUESTS = 500;
const hex = (kind, i) => `${kind}${i.toString(16)}`.padStart(24, '0');
const TRADERS = ['Prapor', 'Therapist', 'Skier', 'Peacekeeper', 'Mechanic', 'Ragman', 'Jaeger'];
const MAPS = ['Customs', 'Woods', 'Interchange', 'Shoreline', 'Reserve', 'Factory', 'Lighthouse', 'Streets of Tarkov'];
const WORDS = ['supply', 'convoy', 'signal', 'cache', 'outpost', 'courier', 'survey', 'sweep', 'relay', 'harbour', 'ledger', 'frost'];

/** A community-format folder with 500 quests in chains of ten, imported into a fresh service data file. */
function generatedWorld(folder) {
  mkdirSync(folder, { recursive: true });
  const rows = (name, list) => writeFileSync(join(folder, `${name}.json`), JSON.stringify({ data: { [name]: list } }));
  rows('traders', TRADERS.map((name, i) => ({ id: hex('a', i), name })));
  rows('maps', MAPS.map((name, i) => ({ id: hex('b', i), name })));
  rows('tasks', Array.from({ length: QUESTS }, (_, i) => ({
    id: hex('c', i),
    name: questName(i),
    trader: { id: hex('a', i % TRADERS.length) },
    map: i % 4 === 0 ? null : { id: hex('b', i % MAPS.length) },
    minPlayerLevel: i % 60,
    experience: 1000 + i * 10,
    taskRequirements: i % 10 === 0 ? [] : [{ task: { id: hex('c', i - 1) } }],
    objectives: Array.from({ length: 1 + (i % 3) }, (_, j) => ({
      id: hex('d', i * 3 + j),
      type: 'visit',
      description: `Reach the ${WORDS[(i + j) % WORDS.length]} point ${j + 1} and report back to the trader`,
      maps: [{ id: hex('b', (i + j) % MAPS.length) }],
      count: 1 + j,
    })),
  })));
}

const questName = (i) => `${WORDS[i % WORDS.length]} ${WORDS[(i * 7) % WORDS.length]} ${i}`;
const median = (values) => [...values].sort((a, b) => a - b)[values.length >> 1];

const work = mkdtempSync(join(tmpdir(), 'nox-knowledge-bench-'));
const browser = await launchBrowser();
let site;
let service;
try {
  generatedWorld(join(work, 'world'));
  const program = resolve(import.meta.dirname, '../../build/service/nox-service');
  execFileSync(program, ['import', join(work, 'world'), '--data', join(work, 'service.db')], { stdio: 'ignore' });
  site = await serveFolder(join(work, 'site'));
  service = await startNoxService([site.url], join(work, 'service.db'));
  await buildInto(site.folder, service.url);

  const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
  await context.addInitScript(() => {
    localStorage.setItem('nox-onboarding-v1', 'done');
    localStorage.setItem('nox-preferences-v1', JSON.stringify({ state: { locale: 'en' }, version: 1 }));
    // The moment the first quest row is in the document, in the page's clock.
    new MutationObserver((_, observer) => {
      if (document.querySelector('.quest-row')) {
        window.__firstRow = performance.now();
        observer.disconnect();
      }
    }).observe(document, { childList: true, subtree: true });
  });
  const page = await context.newPage();
  const openView = async () => {
    await page.goto(site.url);
    await page.locator('nav [data-view="knowledge"]').click();
    await page.locator('.quest-row').first().waitFor({ timeout: 60_000 });
  };
  await openView(); // warms the entity-name cache of a day, as a player's second visit would

  const loads = [];
  for (let i = 0; i < 5; i += 1) {
    await openView();
    loads.push(await page.evaluate(() => {
      // The view's own request: the health probe asks for the graph too, earlier.
      const answer = performance.getEntriesByType('resource')
        .filter((entry) => entry.name.includes('/v1/knowledge/quests/graph') && entry.responseEnd < window.__firstRow)
        .at(-1);
      console.log(JSON.stringify([answer.responseEnd, ...performance.getEntriesByType('mark').map((m) => `${m.name} ${m.startTime.toFixed(0)}`), window.__firstRow]));
      return window.__firstRow - answer.responseEnd;
    }));
  }
  // The floor: parsing the same answer alone, in the same page.
  const parse = await page.evaluate(async (url) => {
    const text = await (await fetch(url)).text();
    const times = [];
    for (let i = 0; i < 5; i += 1) {
      const start = performance.now();
      JSON.parse(text);
      times.push(performance.now() - start);
    }
    return times.sort((a, b) => a - b)[2];
  }, `${service.url}/v1/knowledge/quests/graph?lang=en&mode=regular`);
  const load = median(loads);
  console.log(`knowledge: machine load average ${loadavg()[0].toFixed(1)} during the run`);
  console.log(`knowledge: graph answer to first rendered list at ${QUESTS} quests, median of 5: ${load.toFixed(1)} ms (target < 150 ms); parsing the answer alone ${parse.toFixed(1)} ms (${(load / parse).toFixed(1)}×)`);

  const keystrokes = await page.evaluate(async () => {
    const input = document.querySelector('.quest-filters input[type="search"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    const times = [];
    for (const text of ['s', 'su', 'sup', 'supp', 'suppl', 'supply', 'suppl', 'supp', 'sup', 'su', 's', '', 'c', 'co', 'con', 'conv', 'convo', 'convoy', '']) {
      const start = performance.now();
      setValue.call(input, text);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      times.push(performance.now() - start);
      await new Promise((done) => requestAnimationFrame(() => setTimeout(done, 0)));
    }
    return times;
  });
  const sorted = [...keystrokes].sort((a, b) => a - b);
  console.log(`knowledge: search keystroke to updated list, median ${median(keystrokes).toFixed(1)} ms, 90th percentile ${sorted[Math.floor(sorted.length * 0.9)].toFixed(1)} ms over ${keystrokes.length} (target < 16 ms)`);

  // A record for every quest, made through the view: found by name, bookmarked, first objective ticked.
  const recordCount = await page.evaluate(async (quests) => {
    const input = document.querySelector('.quest-filters input[type="search"]');
    const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set;
    for (const [id, name] of quests) {
      setValue.call(input, name);
      input.dispatchEvent(new Event('input', { bubbles: true }));
      document.querySelector(`.quest-row[data-quest-id="${id}"]`)?.click();
      await new Promise((done) => setTimeout(done, 0));
      document.querySelector('.quest-controls button[aria-pressed]')?.click();
      document.querySelector('.objective input[type="checkbox"]')?.click();
      await new Promise((done) => setTimeout(done, 0));
    }
    return Object.keys(JSON.parse(localStorage.getItem('nox-knowledge-v1')).state.records).length;
  }, Array.from({ length: QUESTS }, (_, i) => [hex('c', i), questName(i)]));
  const stored = await page.evaluate(() => localStorage.getItem('nox-knowledge-v1').length);
  console.log(`knowledge: stored nox-knowledge-v1 with ${recordCount} records: ${(stored / 1024).toFixed(1)} KiB`);
  await context.close();
} finally {
  await browser.close();
  site?.close();
  service?.close();
  rmSync(work, { recursive: true, force: true });
}
