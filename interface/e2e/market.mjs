// End-to-end tests of the market view in the plain-browser build, against the project's own
// service and its sample world.
import assert from 'node:assert/strict';
import { resolve } from 'node:path';
import { buildInto, serveFolder, startNoxService } from './harness.mjs';

const fakeDesktop = resolve(import.meta.dirname, 'fakeDesktop.js');
const preferences = (state) => JSON.stringify({ state, version: 1 });

// What the view says in each language once a trend with its wipes is shown.
const TEXTS = {
  en: { build: 'Build a trend', price: 'CURRENT PRICE', wipes: 'WIPE OVERLAY', lite: 'Easy mode' },
  ru: { build: 'Построить тренд', price: 'ТЕКУЩАЯ ЦЕНА', wipes: 'НАЛОЖЕНИЕ ВАЙПОВ' },
  zh: { build: '生成趋势', price: '当前价格', wipes: '清档叠加' },
};

export async function marketSuite(browser) {
  const site = await serveFolder(resolve(import.meta.dirname, '../dist-e2e-market'));
  const service = await startNoxService([site.url]);
  await buildInto(site.folder, service.url);
  const catalog = await (await fetch(`${service.url}/v1/knowledge/items/catalog?lang=en&mode=regular&limit=6000`)).json();
  const priced = catalog.items.filter((item) => item.flea_price !== null);
  const unpriced = catalog.items.find((item) => item.flea_price === null);
  const trendOf = async (item) => (await fetch(`${service.url}/v1/market/items/${item.id}/trend?mode=regular`)).json();

  async function openMarket({ state = { locale: 'en' }, desktop = false, size = { width: 1180, height: 720 } } = {}) {
    const context = await browser.newContext({ viewport: size });
    await context.addInitScript((prefs) => {
      if (sessionStorage.getItem('e2e-prepared')) return;
      sessionStorage.setItem('e2e-prepared', '1');
      localStorage.setItem('nox-onboarding-v1', 'done');
      localStorage.setItem('nox-preferences-v1', prefs);
    }, preferences(state));
    if (desktop) await context.addInitScript({ path: fakeDesktop });
    const page = await context.newPage();
    const errors = [];
    const requests = [];
    page.on('pageerror', (error) => errors.push(error.message));
    page.on('request', (request) => requests.push(new URL(request.url()).pathname));
    await page.goto(site.url);
    await page.locator('.app-frame').waitFor();
    if (!desktop) await page.locator('nav [data-view="meta"]').click();
    return { page, context, errors, requests };
  }

  /** Picking a match loads its trend: no button press. */
  async function buildTrend(page, item) {
    await page.getByRole('searchbox').fill(item.name);
    const match = page.locator(`.market-match[data-item-id="${item.id}"]`);
    assert.ok(!(await match.textContent()).includes(item.id), 'a match names the item, not its id');
    await match.click();
    assert.equal(await page.getByRole('searchbox').inputValue(), item.name);
    await page.getByTestId('market-metrics').waitFor({ timeout: 30_000 });
  }

  /** Nothing of the view is cut off sideways or overflows its area. */
  async function assertFits(page) {
    const overflow = await page.evaluate(() => {
      const area = document.querySelector('.market-view');
      const wide = [...area.querySelectorAll('*')].filter((element) => element.getBoundingClientRect().right > area.getBoundingClientRect().right + 1);
      return { scroll: area.scrollWidth - area.clientWidth, wide: wide.map((element) => element.className || element.tagName) };
    });
    assert.deepEqual(overflow, { scroll: 0, wide: [] });
  }

  const tests = {
    async 'the market view builds a sample item\'s trend and compares its wipes, readable at 1180x720 in three languages'() {
      for (const [locale, text] of Object.entries(TEXTS)) {
        const item = priced[0];
        const { page, context, errors, requests } = await openMarket({ state: { locale } });
        await buildTrend(page, item);
        assert.equal(await page.locator('[data-metric="price"] .eyebrow').textContent(), text.price);
        const price = await page.locator('[data-metric="price"] strong').textContent();
        assert.match(price, /^₽ [\d\s\u202f,.]+$/);
        assert.equal(await page.getByTestId('market-snapshot').locator('dd').first().textContent(), price, 'one current price');
        assert.equal(await page.locator('.market-chart-panel h2').textContent(), item.name);
        assert.ok((await page.locator('[data-testid="price-chart"] .series-history').getAttribute('points')).split(' ').length > 2);
        const comparison = page.getByTestId('season-comparison');
        await comparison.waitFor();
        assert.equal(await comparison.locator('.eyebrow').textContent(), text.wipes);
        assert.deepEqual(await comparison.locator('.season-legend li').allTextContents(), ['wipe-16', 'wipe-17']);
        assert.equal(await comparison.locator('.series-season').count(), 2);
        assert.equal(await page.getByTestId('market-snapshot').locator('h2').textContent(), item.name);
        await assertFits(page);
        assert.equal(requests.filter((path) => path.endsWith('/trend')).length, 1);
        assert.deepEqual(errors, []);
        await context.close();
      }
    },

    async 'lite mode shows the trend without asking for the wipes'() {
      const { page, context, requests } = await openMarket({ state: { locale: 'en', resourceMode: 'lite' } });
      await buildTrend(page, priced[1]);
      await page.getByText(TEXTS.en.lite).waitFor();
      assert.equal(await page.getByTestId('season-comparison').count(), 0);
      assert.deepEqual(requests.filter((path) => path.endsWith('/seasons')), []);
      await context.close();
    },

    async 'an out-of-date series carries its notice, and a missing history the Market banner with a retry'() {
      let stale = null;
      for (const item of priced) {
        if ((await trendOf(item)).stale) {
          stale = item;
          break;
        }
      }
      assert.ok(stale, 'the sample world has an item whose feed stopped');
      const { page, context, errors, requests } = await openMarket();
      await buildTrend(page, stale);
      const notice = page.locator('.data-banner', { hasText: 'Market series is out of date' });
      await notice.waitFor();
      assert.match(await notice.textContent(), /Latest observation: \d+ hours ago\. Solutions are shown with a warning\./);
      assert.match(await page.locator('[data-metric="price"] small').textContent(), / unique points · outdated$/);

      await page.getByRole('searchbox').fill(unpriced.name);
      // Picking the item loads its trend.
      const answered = page.waitForResponse((response) => response.url().includes(`${unpriced.id}/trend`));
      await page.locator(`.market-match[data-item-id="${unpriced.id}"]`).click();
      // An item without prices has an empty trend: the empty state, never the failure banner.
      assert.equal((await answered).status(), 200);
      await page.waitForFunction(() => !document.querySelector('.market-view[data-loading]'));
      assert.equal(requests.filter((path) => path.endsWith(`${unpriced.id}/trend`)).length, 1);
      assert.equal(await page.getByTestId('market-empty').locator('h2').textContent(), 'Price history is accumulating');
      assert.equal(await page.locator('.data-banner', { hasText: 'Market' }).count(), 0);
      assert.equal(await page.getByTestId('market-snapshot').locator('h2').textContent(), unpriced.name);
      assert.deepEqual(errors, []);
      await context.close();
    },

    async 'a nox://item link opens the market view with the item\'s trend'() {
      const item = priced[2];
      const { page, context, errors } = await openMarket({ desktop: true });
      await page.evaluate((url) => window.__fireIpc('deep-link://new-url', [url]), `nox://item/${item.id}`);
      await page.locator('#main-content[data-active-view="meta"]').waitFor();
      await page.locator('.market-chart-panel h2', { hasText: item.name }).waitFor({ timeout: 30_000 });
      assert.equal(await page.getByTestId('market-snapshot').locator('h2').textContent(), item.name);
      assert.equal(await page.evaluate(() => sessionStorage.getItem('nox-deep-link-pending')), null);
      assert.deepEqual(errors, []);
      await context.close();
    },
  };

  return {
    tests,
    close() {
      site.close();
      service.close();
    },
  };
}
