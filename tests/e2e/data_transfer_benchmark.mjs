// Data card figures in the desktop app with a journal of 20 sessions x 1 000 raids: the JSON
// export from the click to the file handed to the download, the import of that file from its
// choice to the preview, and from the confirmation to the stores written (the success notice).
// Then the operations view's first display against the project's service with its sample world:
// from the click on the view's navigation entry to the briefing tab shown.
import { loadavg } from 'node:os';
import { startNoxService } from '../../interface/e2e/harness.mjs';
import { journalEnvelope } from '../../interface/e2e/journalFixture.mjs';
import { timedOperationsDisplay } from '../../interface/e2e/operationsDisplay.mjs';
import { Driver, makeAppHome } from './webdriver.mjs';

const RUNS = 5;
const median = (samples) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)];

function timedExport() {
  return new Promise((resolve) => {
    const create = URL.createObjectURL;
    const start = performance.now();
    URL.createObjectURL = (blob) => {
      URL.createObjectURL = create;
      const ms = performance.now() - start;
      void blob.text().then((text) => {
        window.exportedText = text;
        resolve(ms);
      });
      return create.call(URL, blob);
    };
    document.querySelector('[data-action="json-export"]').click();
  });
}

function timedImport() {
  const waitFor = (check) =>
    new Promise((resolve) => {
      const tick = () => (check() ? resolve(performance.now()) : requestAnimationFrame(tick));
      tick();
    });
  const input = document.querySelector('input[data-file="json"]');
  const files = new DataTransfer();
  files.items.add(new File([window.exportedText], 'export.json', { type: 'application/json' }));
  input.files = files.files;
  const start = performance.now();
  input.dispatchEvent(new Event('change', { bubbles: true }));
  return waitFor(() => document.querySelector('.confirm-dialog')).then((shown) => {
    const confirmed = performance.now();
    document.querySelector('.confirm-dialog .modal-actions button:last-child').click();
    return waitFor(() => [...document.querySelectorAll('.toast.tone-success')].some((toast) => toast.textContent.includes('Import completed'))).then((written) => [shown - start, written - confirmed]);
  });
}

const service = await startNoxService(['app://localhost']);
const home = makeAppHome();
home.env.NOX_API_URL = service.url;
const driver = await Driver.start({ ...home.env, LANG: 'en_US.UTF-8', LC_ALL: '', LANGUAGE: '' });
try {
  const session = await driver.openDashboard();
  const journal = journalEnvelope({ sessions: 20, raidsPerSession: 1000 });
  await session.run((text) => window.nox.storage.set('nox-journal-v1', text), journal);

  const exports = [];
  const previews = [];
  const writes = [];
  for (let i = 0; i < RUNS; i += 1) {
    await session.call('POST', '/url', { url: 'app://localhost/index.html' });
    await session.waitFor(() => document.querySelector('nav [data-view="settings"]') !== null, 20000);
    await session.run(() => document.querySelector('nav [data-view="settings"]').click());
    await session.waitFor(() => document.querySelector('[data-testid="data-card"]') !== null, 20000);
    exports.push(await session.run(timedExport));
    const [preview, write] = await session.run(timedImport);
    previews.push(preview);
    writes.push(write);
  }
  const total = exports.map((ms, i) => ms + previews[i] + writes[i]);
  console.log(
    `data transfer: JSON of a 20 x 1 000 journal (${(journal.length / 1e6).toFixed(1)} MB) in the desktop app, medians of ${RUNS}: ` +
      `export ${median(exports).toFixed(0)} ms; import to preview ${median(previews).toFixed(0)} ms; ` +
      `confirmed import written ${median(writes).toFixed(0)} ms; together ${median(total).toFixed(0)} ms (target < 1000 ms)`,
  );

  const firsts = [];
  for (let i = 0; i < RUNS; i += 1) {
    await session.call('POST', '/url', { url: 'app://localhost/index.html' });
    await session.waitFor(() => document.querySelector('nav [data-view="operations"]') !== null, 20000);
    firsts.push(await session.run(timedOperationsDisplay));
  }
  const counts = await session.run(() => document.querySelector('.ops-header p').textContent.trim());
  console.log(`operations: first display of the view in the desktop app with the sample world (${counts}), median of ${RUNS}: ${median(firsts).toFixed(0)} ms`);
  console.log(`data transfer: machine load average ${loadavg()[0].toFixed(1)} during the run`);
  await session.end();
} finally {
  driver.stop();
  home.remove();
  service.close();
}
