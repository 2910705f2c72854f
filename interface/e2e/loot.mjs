// End-to-end tests of the loot view and the fingerprint catalogue in the plain-browser build,
// against the project's own service (the knowledge suite's build and service).
import assert from 'node:assert/strict';

const englishPreferences = JSON.stringify({ state: { locale: 'en' }, version: 1 });

export function lootSuite(browser, { siteUrl, serviceUrl }) {
  async function openPage() {
    const context = await browser.newContext({ viewport: { width: 1180, height: 720 } });
    await context.addInitScript((prefs) => {
      if (sessionStorage.getItem('e2e-prepared')) return;
      sessionStorage.setItem('e2e-prepared', '1');
      localStorage.setItem('nox-onboarding-v1', 'done');
      localStorage.setItem('nox-preferences-v1', prefs);
    }, englishPreferences);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (error) => errors.push(error.message));
    return { page, context, errors };
  }

  const getJson = async (path) => (await fetch(`${serviceUrl}${path}`)).json();

  return {
    async 'the loot view searches items as the player types'() {
      const catalog = await getJson('/v1/knowledge/items/catalog?lang=en&mode=regular&limit=3');
      const wanted = catalog.items[0];
      const { page, context, errors } = await openPage();
      await page.goto(siteUrl);
      await page.locator('nav [data-view="loot"]').click();
      const field = page.getByRole('searchbox', { name: 'Item name' });
      await field.pressSequentially(wanted.name.slice(0, 6), { delay: 40 });
      const row = page.locator(`.item-result[data-item-id="${wanted.id}"]`);
      await row.waitFor();
      assert.ok((await page.locator('.item-result').count()) <= 8);
      const text = await row.textContent();
      assert.ok(text.includes(wanted.name));
      assert.ok(text.includes(`${wanted.width}×${wanted.height} · flea ₽ `), text);
      assert.match(text, /\/cell$/);
      await page.waitForFunction((id) => document.querySelector(`.item-result[data-item-id="${id}"] img`)?.naturalWidth > 0, wanted.id);
      // The row fits the narrow window: nothing hangs over the panel.
      const [panel, box] = await Promise.all([page.locator('.item-search').boundingBox(), row.boundingBox()]);
      assert.ok(box.x + box.width <= panel.x + panel.width);

      await field.fill('a');
      await page.locator('.item-result').first().waitFor({ state: 'detached' });
      await field.fill('zzzzqqq');
      await page.getByText('Nothing found').waitFor();
      assert.deepEqual(errors, []);
      await context.close();
    },

    async 'the catalogue preloaded in the page fingerprints icons exactly as the service does'() {
      const { page, context, errors } = await openPage();
      // Without the manifest the page downloads the icons and fingerprints their pixels itself.
      await page.route('**/v1/knowledge/items/fingerprints', (route) => route.abort());
      await page.goto(siteUrl);
      // The cache is kept in IndexedDB, away from the local storage the persisted stores need.
      const readCache = () =>
        new Promise((resolve) => {
          const open = indexedDB.open('nox-fingerprints', 1);
          open.onupgradeneeded = () => open.result.createObjectStore('entries');
          open.onerror = () => resolve(null);
          open.onsuccess = () => {
            const get = open.result.transaction('entries').objectStore('entries').get('nox-inventory-fingerprints-v3-en');
            get.onsuccess = () => resolve(get.result ?? null);
            get.onerror = () => resolve(null);
          };
        });
      let stored = null;
      for (const deadline = Date.now() + 120_000; !stored && Date.now() < deadline; ) {
        stored = await page.evaluate(readCache);
        if (!stored) await page.waitForTimeout(500);
      }
      const cache = JSON.parse(stored);
      assert.equal(await page.evaluate(() => localStorage.getItem('nox-inventory-fingerprints-v3-en')), null);
      const manifest = new Map((await getJson('/v1/knowledge/items/fingerprints')).items.map((entry) => [entry.itemId, entry]));
      assert.equal(cache.manifestVersion, undefined);
      assert.ok(cache.items.length > 100, `${cache.items.length} fingerprints`);
      for (const item of cache.items) {
        const entry = manifest.get(item.itemId);
        assert.deepEqual(
          [item.hash, item.averageHash, item.centerHash, item.color],
          [entry.hash, entry.averageHash, entry.centerHash, entry.color],
          item.itemId,
        );
      }
      assert.deepEqual(errors, []);
      await context.close();
    },

    async 'the loot view checks a found item against the backpack and keeps the backpack'() {
      const catalog = await getJson('/v1/knowledge/items/catalog?lang=en&mode=regular&limit=3');
      const wanted = catalog.items[0];
      const { page, context, errors } = await openPage();
      await page.goto(siteUrl);
      await page.locator('nav [data-view="loot"]').click();
      await page.getByText('Select the item you found to compare it with the contents of your backpack.').waitFor();
      await page.getByRole('button', { name: 'Demo' }).click();
      const names = () => page.locator('.loot-row .item-name').allTextContents();
      assert.deepEqual(await names(), ['Bolts', 'Condensed milk', 'Car first aid kit']);

      await page.getByRole('searchbox', { name: 'Item name' }).pressSequentially(wanted.name.slice(0, 6), { delay: 40 });
      await page.getByRole('button', { name: `Check as the found item: ${wanted.name}` }).click();
      const solution = page.locator('.loot-solution');
      await solution.getByText(wanted.name).waitFor();
      const verdict = await solution.locator('.loot-verdict').textContent();
      assert.ok(['REPLACE', 'PICK UP', 'LEAVE'].includes(verdict), verdict);
      await solution.getByLabel('Quantity').fill('2');
      await solution.getByLabel('Needed for a task').check();
      await solution.getByText('Once added, the item will be protected from automatic replacement.').waitFor();

      // Every row stays inside its panel in the narrow window.
      const panel = await page.locator('.loot-content').boundingBox();
      for (const row of await page.locator('.loot-row').all()) {
        const box = await row.boundingBox();
        assert.ok(box.x + box.width <= panel.x + panel.width, 'a backpack row overflows its panel');
      }

      if ((await solution.locator('.loot-verdict').textContent()) !== 'LEAVE') {
        await solution.getByRole('button', { name: 'Apply to backpack' }).click();
        await page.getByText('Recommendation applied').waitFor();
        await page.locator('.loot-row.protected', { hasText: wanted.name }).waitFor();
      }
      const kept = await names();
      await page.reload();
      await page.locator('nav [data-view="loot"]').click();
      await page.locator('.loot-row').first().waitFor();
      assert.deepEqual(await names(), kept);
      assert.deepEqual(errors, []);
      await context.close();
    },
  };
}
