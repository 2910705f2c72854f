// @vitest-environment jsdom
// In the desktop app a store loaded in the window is merged from what it holds: the import preview
// does not read it through the core again (a large journal costs that read twice otherwise). In
// the browser, local storage stays the source, since another tab may write it.
import { afterEach, expect, it } from 'vitest';
import { planJsonImport } from './dataImport';
import { exportDocument } from './dataExport';
import { createPersistedStore, whenLoaded } from './persistedStore';
import { fakeCore } from './testCore';
import { storedTexts, waypoint } from './testStores';

afterEach(() => {
  delete window.nox;
});

it('a loaded store is taken as it holds itself, the others are read through the core', async () => {
  const core = fakeCore(storedTexts());
  const routes = createPersistedStore<{ waypoints: ReturnType<typeof waypoint>[] }>({ name: 'nox-routes-v1', version: 1 }, () => ({ waypoints: [] }));
  await whenLoaded(routes);
  const exported = JSON.stringify(await exportDocument());
  routes.setState({ waypoints: [waypoint('w1'), waypoint('w2', 1), waypoint('w3', 2)] });
  core.storage.get.mockClear();

  const plan = await planJsonImport(exported);
  const read = core.storage.get.mock.calls.map(([key]) => key);
  expect(read).toEqual(expect.arrayContaining(['nox-journal-v1', 'nox-loot-v1', 'nox-knowledge-v1']));
  expect(read).not.toContain('nox-routes-v1');
  expect(plan.preview.routes).toEqual({ local: 3, imported: 2 });
  expect(JSON.parse(plan.merged.records['nox-routes-v1'] ?? '{}').state.waypoints.map((point: { id: string }) => point.id)).toEqual(['w1', 'w2']);
});

it('without the core a loaded store is read from local storage, which another tab may have changed', async () => {
  localStorage.clear();
  const routes = createPersistedStore<{ waypoints: ReturnType<typeof waypoint>[] }>({ name: 'nox-routes-v1', version: 1 }, () => ({ waypoints: [] }));
  await whenLoaded(routes);
  routes.setState({ waypoints: [waypoint('w1')] });
  const otherTab = [waypoint('w1'), waypoint('w2', 1), waypoint('w3', 2), waypoint('w4', 3)];
  localStorage.setItem('nox-routes-v1', JSON.stringify({ state: { waypoints: otherTab }, version: 1 }));

  const imported = { 'nox-routes-v1': { state: { waypoints: [waypoint('w9')] }, version: 1 } };
  const plan = await planJsonImport(JSON.stringify({ format: 'nox-local-export', version: 1, exportedAt: '2026-12-15T00:00:00Z', data: imported }));
  expect(plan.preview.routes).toEqual({ local: 4, imported: 1 });
});
