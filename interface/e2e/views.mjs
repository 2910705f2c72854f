// Every view in the three interface languages at the smallest and a large window: no text spills
// out of its box, and the English and Chinese interfaces show no Russian outside the player's own
// data. Runs against the project's own service and its sample world, with a journal to show.
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { buildInto, serveFolder, startNoxService } from './harness.mjs';
import { journalEnvelope } from './journalFixture.mjs';

const VIEWS = ['session', 'journal', 'loot', 'players', 'knowledge', 'operations', 'meta', 'settings'];
const SIZES = [{ width: 1180, height: 720 }, { width: 1920, height: 1080 }];
const LOCALES = ['en', 'ru', 'zh'];

/** Runs in the page: text boxes whose text is wider or taller than the box and not cut on purpose. */
function overflowingText() {
  const found = [];
  for (const element of document.querySelectorAll('.app-frame *, [role="dialog"] *')) {
    const style = getComputedStyle(element);
    if (style.display === 'inline' || style.display === 'none' || style.visibility === 'hidden') continue;
    const ownText = [...element.childNodes].some((node) => node.nodeType === Node.TEXT_NODE && node.textContent.trim() !== '');
    if (!ownText || element.closest('svg')) continue;
    if (style.textOverflow === 'ellipsis' || ['auto', 'scroll'].includes(style.overflowX)) continue;
    const wide = element.scrollWidth > element.clientWidth + 1;
    const tall = ['auto', 'scroll'].includes(style.overflowY) ? false : element.scrollHeight > element.clientHeight + 2 && style.overflowY === 'hidden';
    if (element.clientWidth > 0 && (wide || tall)) {
      found.push(`${element.tagName.toLowerCase()}.${[...element.classList].join('.')} "${element.textContent.trim().slice(0, 60)}" ${element.scrollWidth}>${element.clientWidth}`);
    }
  }
  return found;
}

/** Runs in the page: visible Russian text outside the player's own data (marked data-player-data). */
function russianText() {
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const text = node.textContent.trim();
    if (!/[\u0400-\u04FF]/.test(text)) continue;
    const parent = node.parentElement;
    if (!parent || parent.closest('[data-player-data], script, style, option:not(:checked)')) continue;
    if (!parent.checkVisibility?.() && parent.getClientRects().length === 0) continue;
    found.push(text.slice(0, 80));
  }
  for (const field of document.querySelectorAll('input, textarea')) {
    if (/[\u0400-\u04FF]/.test(field.placeholder)) found.push(`placeholder: ${field.placeholder}`);
  }
  return found;
}

export async function viewsSuite(browser) {
  const site = await serveFolder(resolve(import.meta.dirname, '../dist-e2e-views'));
  const service = await startNoxService([site.url]);
  await buildInto(site.folder, service.url);
  // Players met in raids, so the dossiers show cards; Kestrel_One is a player of the sample world.
  const envelope = JSON.parse(journalEnvelope({ sessions: 3, raidsPerSession: 6 }));
  envelope.state.encounters = [
    { id: 'e1', nickname: 'Kestrel_One', outcome: 'killed-by', observedAt: '2026-03-02T18:40:00.000Z', level: 42, faction: 'USEC', weapon: 'AK-74N', confidence: 100, source: 'death-screen' },
    { id: 'e2', nickname: 'Tumbleweed', outcome: 'eliminated', observedAt: '2026-03-01T12:05:00.000Z', level: 17, prestige: 1, faction: 'BEAR', confidence: 67, source: 'dogtag' },
  ];
  const journal = JSON.stringify(envelope);
  const screenshots = process.env.NOX_E2E_SCREENSHOTS ? resolve(process.env.NOX_E2E_SCREENSHOTS, 'views') : null;
  if (screenshots) mkdirSync(screenshots, { recursive: true });

  async function visit(size, locale) {
    const context = await browser.newContext({ viewport: size });
    await context.addInitScript(
      ({ prefs, journal }) => {
        if (sessionStorage.getItem('e2e-prepared')) return;
        sessionStorage.setItem('e2e-prepared', '1');
        localStorage.setItem('nox-onboarding-v1', 'done');
        localStorage.setItem('nox-preferences-v1', prefs);
        localStorage.setItem('nox-journal-v1', journal);
      },
      { prefs: JSON.stringify({ state: { locale }, version: 1 }), journal },
    );
    const page = await context.newPage();
    const findings = [];
    try {
      await page.goto(site.url);
      await page.locator('.app-frame').waitFor();
      for (const view of VIEWS) {
        await page.locator(`nav [data-view="${view}"]`).click();
        await page.locator(`#main-content[data-active-view="${view}"]`).waitFor();
        await page.locator('.view-skeleton').waitFor({ state: 'detached', timeout: 20_000 });
        // Views that load from the service settle on their data or on their error state.
        await page.waitForLoadState('networkidle');
        await page.waitForTimeout(400);
        const where = `${view} ${locale} ${size.width}×${size.height}`;
        for (const text of await page.evaluate(overflowingText)) findings.push(`${where}: overflowing ${text}`);
        if (locale !== 'ru') for (const text of await page.evaluate(russianText)) findings.push(`${where}: Russian "${text}"`);
        if (screenshots) await page.screenshot({ path: join(screenshots, `${size.width}x${size.height}-${locale}-${view}.png`), fullPage: false });
      }
    } finally {
      await context.close();
    }
    return findings;
  }

  const tests = {};
  for (const size of SIZES) {
    for (const locale of LOCALES) {
      tests[`every view in ${locale} at ${size.width}×${size.height} keeps its text inside and in its language`] = async () => {
        const findings = await visit(size, locale);
        assert.deepEqual(findings, []);
      };
    }
  }
  return {
    tests,
    close() {
      site.close();
      service.close();
    },
  };
}
