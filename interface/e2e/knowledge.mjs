// End-to-end tests of the quests-and-maps view in the plain-browser build, against the project's
// own service and its sample world.
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { buildInto, serveFolder, startNoxService } from './harness.mjs';

const fakeDesktop = resolve(import.meta.dirname, 'fakeDesktop.js');
const englishPreferences = JSON.stringify({ state: { locale: 'en' }, version: 1 });
// Every trader and map of the season unlocked, so that the status select is open for every quest.
const seasonOpen = JSON.stringify({
  state: {
    records: {}, contentRevision: null, planning: {},
    progression: { tourTraderStage: 3, tourMapStage: 4, additionalTradersUnlocked: true, additionalMapsUnlocked: true },
  },
  version: 3,
});

export async function knowledgeSuite(browser) {
  const site = await serveFolder(resolve(import.meta.dirname, '../dist-e2e-knowledge'));
  const service = await startNoxService([site.url]);
  await buildInto(site.folder, service.url);
  const graph = await (await fetch(`${service.url}/v1/knowledge/quests/graph?lang=en&mode=regular`)).json();
  const parentsOf = new Map();
  for (const { source, target } of graph.edges) parentsOf.set(target, [...(parentsOf.get(target) ?? []), source]);

  async function openKnowledge({ knowledge = null, desktop = false } = {}) {
    const context = await browser.newContext({ viewport: { width: 1440, height: 900 } });
    await context.addInitScript(
      ({ prefs, knowledge }) => {
        if (sessionStorage.getItem('e2e-prepared')) return;
        sessionStorage.setItem('e2e-prepared', '1');
        localStorage.setItem('nox-onboarding-v1', 'done');
        localStorage.setItem('nox-preferences-v1', prefs);
        if (knowledge) localStorage.setItem('nox-knowledge-v1', knowledge);
      },
      { prefs: englishPreferences, knowledge },
    );
    if (desktop) await context.addInitScript({ path: fakeDesktop });
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    await page.goto(site.url);
    await page.locator('.app-frame').waitFor();
    if (!desktop) await showKnowledge(page);
    return { page, context, errors };
  }

  async function showKnowledge(page) {
    await page.locator('nav [data-view="knowledge"]').click();
    await page.locator('.quest-row').first().waitFor({ timeout: 30_000 });
  }

  const rows = (page) => page.locator('.quest-row');
  const selectQuest = async (page, node) => {
    await page.getByRole('searchbox').fill(node.name);
    await page.locator(`.quest-row[data-quest-id="${node.id}"]`).click();
    await page.locator('.quest-detail h2', { hasText: node.name }).waitFor();
  };
  const storedRecords = (page) => page.evaluate(() => JSON.parse(localStorage.getItem('nox-knowledge-v1') ?? '{}').state?.records ?? {});

  const tests = {
    async 'quest search and filters narrow the list against the sample world'() {
      const { page, context, errors } = await openKnowledge();
      assert.equal(await rows(page).count(), Math.min(120, graph.nodes.length));
      const target = graph.nodes[7];
      const word = target.name.split(' ').at(-1);
      await page.getByRole('searchbox').fill(word.toUpperCase());
      const names = await page.locator('.quest-row strong').allTextContents();
      const expected = graph.nodes.filter((node) =>
        [node.name, node.trader, ...node.objectives.map((o) => o.description)].join(' ').toLowerCase().includes(word.toLowerCase()));
      assert.equal(names.length, Math.min(120, expected.length));
      assert.ok(names.includes(target.name));

      await page.getByLabel('All traders').selectOption(target.trader);
      const metas = await page.locator('.quest-row small').allTextContents();
      assert.ok(metas.length > 0 && metas.length <= names.length);
      assert.ok(metas.every((meta) => meta.startsWith(`${target.trader} `)));

      await page.getByRole('searchbox').fill('no quest is called like this');
      await page.getByText('Nothing found').waitFor();
      await page.getByRole('button', { name: 'Reset' }).click();
      assert.equal(await rows(page).count(), Math.min(120, graph.nodes.length));
      assert.deepEqual(errors, []);
      await context.close();
    },

    async 'completing a chain marks its prerequisites completed as dependencies'() {
      const target = graph.nodes.find((node) => (parentsOf.get(node.id) ?? []).length >= 1 && (parentsOf.get(parentsOf.get(node.id)[0]) ?? []).length >= 1);
      assert.ok(target, 'the sample world has a chain of three quests');
      const { page, context } = await openKnowledge({ knowledge: seasonOpen });
      await selectQuest(page, target);
      await page.getByLabel('Job status').selectOption('completed');
      const dialog = page.getByRole('alertdialog');
      await dialog.getByText('Have all prerequisite quests been completed?').waitFor();
      await dialog.getByRole('button', { name: 'Yes, complete the chain' }).click();
      await page.getByText('Awaiting NOX log confirmation').waitFor();
      const records = await storedRecords(page);
      assert.deepEqual(records[target.id].completion, { source: 'manual', verification: 'pending' });
      const ancestors = new Set();
      const walk = (id) => (parentsOf.get(id) ?? []).forEach((parent) => ancestors.has(parent) || (ancestors.add(parent), walk(parent)));
      walk(target.id);
      assert.ok(ancestors.size >= 2);
      for (const id of ancestors) {
        assert.equal(records[id]?.status, 'completed', id);
        assert.deepEqual(records[id].completion, { source: 'dependency', verification: 'pending', assumedBy: target.id });
      }
      await context.close();
    },

    async 'a route point added by clicking the map survives a reload'() {
      const target = graph.nodes.find((node) => node.map && !['Terminal', 'The Labyrinth'].includes(node.map));
      const { page, context } = await openKnowledge();
      await selectQuest(page, target);
      const map = page.getByTestId('route-map');
      await map.locator('img.map-image').evaluate((img) => img.complete || new Promise((done) => img.addEventListener('load', done)));
      const box = await map.boundingBox();
      await map.click({ position: { x: box.width * 0.25, y: box.height * 0.5 } });
      await page.getByTestId('waypoint').waitFor();
      assert.equal(await page.getByTestId('waypoint').getAttribute('title'), 'Manual point 1 · delete');
      assert.match(await page.locator('.map-strip').textContent(), /1\/20 POINTS/);
      await page.reload();
      await page.locator('.app-frame').waitFor();
      await showKnowledge(page);
      await selectQuest(page, target);
      const waypoint = page.getByTestId('waypoint');
      await waypoint.waitFor();
      const left = Number.parseFloat(await waypoint.evaluate((element) => element.style.left));
      assert.ok(Math.abs(left - 25) < 2, `waypoint at ${left}%`);
      await waypoint.click();
      assert.equal(await page.getByTestId('waypoint').count(), 0);
      await context.close();
    },

    async 'a nox://quest deep link opens the view and selects the quest'() {
      const target = graph.nodes.at(-1);
      const { page, context } = await openKnowledge({ desktop: true });
      await page.evaluate((url) => window.__fireIpc('deep-link://new-url', [url]), `nox://quest/${target.id}`);
      await page.locator('#main-content[data-active-view="knowledge"]').waitFor();
      await page.locator('.quest-detail h2', { hasText: target.name }).waitFor({ timeout: 30_000 });
      assert.equal(await page.evaluate(() => sessionStorage.getItem('nox-deep-link-pending')), null);
      await context.close();
    },
  };

  return {
    tests,
    siteUrl: site.url,
    serviceUrl: service.url,
    close() {
      site.close();
      service.close();
    },
  };
}
