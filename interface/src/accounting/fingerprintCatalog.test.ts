// @vitest-environment jsdom
import { createServer } from 'node:net';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import { ApiError, createApiClient, OFFLINE_MESSAGE, type ApiClient } from '../shell/apiClient';
import { hashText } from './fingerprint';
import { fingerprintCacheKey, readFingerprintCache, removeLegacyCacheEntries, writeFingerprintCache, type FingerprintCache } from './fingerprintCache';
import { createFingerprintCatalogLoader, effectiveFingerprintLimit, type CatalogSources } from './fingerprintCatalog';
import { storageTextStore } from './fingerprintStore';
import { withPrices, type ItemFingerprint } from './itemFingerprint';
import { decodeRgbaPng } from './testPng';

const MANIFEST = '/v1/knowledge/items/fingerprints';
const CATALOG = '/v1/knowledge/items/catalog';
const PRICES = '/v1/knowledge/items/prices';

let service: NoxService;
let deadUrl = '';

beforeAll(async () => {
  service = await startNoxService([]);
  // A loopback address nobody listens on.
  const probe = createServer();
  await new Promise<void>((done) => probe.listen(0, '127.0.0.1', done));
  deadUrl = `http://127.0.0.1:${(probe.address() as { port: number }).port}`;
  await new Promise((done) => probe.close(done));
}, 70_000);
afterAll(() => service?.close());
beforeEach(() => localStorage.clear());

const getJson = async <T,>(path: string): Promise<T> => (await (await fetch(`${service.url}${path}`)).json()) as T;

interface Manifest {
  version: string;
  items: { itemId: string; hash: string; averageHash: string; centerHash: string; color: number[] }[];
}

/** The service's client, recording the paths asked and refusing those `refuse` names. */
function recordingClient(base = service.url, refuse: readonly string[] = []) {
  const client = createApiClient(base, () => {});
  const paths: string[] = [];
  const queries: string[] = [];
  const recording: ApiClient = {
    ...client,
    request<T>(path: string, options?: Parameters<ApiClient['request']>[1]): Promise<T> {
      const [plain = '', query = ''] = path.split('?');
      paths.push(plain);
      queries.push(query);
      if (refuse.includes(plain)) return Promise.reject(new ApiError('down', 'server', 503));
      return client.request<T>(path, options);
    },
  };
  return { client: recording, paths, queries };
}

/** Icons fetched and decoded without a canvas, counted. */
function pictureLoader() {
  const urls: string[] = [];
  const loadPicture = async (url: string) => {
    urls.push(url);
    const response = await fetch(url);
    if (!response.ok) throw new Error(`HTTP ${response.status}`);
    return decodeRgbaPng(new Uint8Array(await response.arrayBuffer()));
  };
  return { urls, loadPicture };
}

function loader(overrides: Partial<CatalogSources> & { refuse?: string[]; base?: string } = {}) {
  const { refuse, base, ...rest } = overrides;
  const recording = recordingClient(base, refuse);
  const pictures = pictureLoader();
  const sources: Partial<CatalogSources> = {
    client: recording.client,
    community: { dataUrl: `${service.url}/community`, imageUrl: `${service.url}/community/images` },
    loadPicture: pictures.loadPicture,
    cache: storageTextStore(localStorage),
    ...rest,
  };
  return { catalog: createFingerprintCatalogLoader(sources), paths: recording.paths, queries: recording.queries, pictures: pictures.urls };
}

/** Moves the stored cache of `language` back by `minutes` and lets `change` edit it. */
async function ageCache(language: string, minutes: number, change: (cache: FingerprintCache) => void = () => {}) {
  const cache = await readFingerprintCache(language, storageTextStore(localStorage));
  if (!cache) throw new Error('no cache');
  cache.createdAt = new Date(Date.now() - minutes * 60_000).toISOString();
  change(cache);
  await writeFingerprintCache(language, cache, storageTextStore(localStorage));
}

const storedEntry = (language: string) => JSON.parse(localStorage.getItem(fingerprintCacheKey(language)) ?? 'null');

describe('the effective limit of a load', () => {
  it.each([
    ['the manifest bounds it', 6000, 3500, null, 3500],
    ['a manifest larger than the limit', 750, 3500, { attempted: 750, buildMs: 90_000 }, 750],
    ['no manifest and no measured build', 6000, null, null, 1000],
    ['no manifest and a build without a duration', 500, null, { attempted: 500 }, 500],
    ['a fast last build allows the whole limit', 6000, null, { attempted: 2000, buildMs: 6000 }, 6000],
    ['a slow last build: at least the last build plus 1000', 6000, null, { attempted: 2000, buildMs: 40_000 }, 3000],
    ['a quick small build grows by its pace', 6000, null, { attempted: 1000, buildMs: 5000 }, 4000],
    ['the pace never drops below 250', 6000, null, { attempted: 0, buildMs: 900_000 }, 1000],
  ])('%s', (_name, limit, manifestTotal, cache, expected) => {
    expect(effectiveFingerprintLimit(limit, manifestTotal, cache)).toBe(expected);
  });
});

describe('price updates of a fingerprint', () => {
  const print = { itemId: 'a', name: 'A', iconUrl: 'i', width: 1, height: 1, value: 500, fleaPrice: 400, traderPrice: 300, traderName: 'Old',
    hash: 1n, averageHash: 2n, centerHash: 3n, color: [] } satisfies ItemFingerprint;
  it.each([
    ['a flea price', { fleaPrice: 900, traderPrice: 100, traderName: 'Prapor' }, { value: 900, fleaPrice: 900, traderPrice: 100, traderName: 'Prapor' }],
    ['only a trader price', { fleaPrice: null, traderPrice: 250, traderName: 'Prapor' }, { value: 250, traderPrice: 250, traderName: 'Prapor' }],
    ['no price at all', { fleaPrice: null, traderPrice: null, traderName: null }, { value: 500 }],
  ])('with %s', (_name, prices, expected) => {
    const { itemId, value, fleaPrice, traderPrice, traderName } = withPrices(print, prices);
    expect({ itemId, value, fleaPrice, traderPrice, traderName }).toEqual({ itemId: 'a', fleaPrice: undefined, traderPrice: undefined, traderName: undefined, ...expected });
  });
});

describe('loading the fingerprint catalogue from the service', () => {
  it('builds from the catalogue and the manifest without downloading icons, then serves it from cache and memory', async () => {
    const { catalog, paths, pictures } = loader();
    const progress: [number, number][] = [];
    const result = await catalog.load('en', 40, (done, total) => progress.push([done, total]));
    const answer = await getJson<{ version: string; total: number; items: { id: string; name: string; icon_url: string | null }[] }>(
      `${CATALOG}?lang=en&mode=regular&limit=40`,
    );
    const withIcons = answer.items.filter((item) => item.icon_url);
    expect(paths).toEqual([MANIFEST, CATALOG]);
    expect(pictures).toEqual([]);
    expect(result).toMatchObject({ version: answer.version, total: answer.total });
    expect(result.fingerprints.map((print) => [print.itemId, print.name])).toEqual(withIcons.map((item) => [item.id, item.name]));
    expect(progress.map(([done]) => done)).toEqual(withIcons.map((_, index) => index + 1));
    expect(progress.every(([, total]) => total === 40)).toBe(true);

    const manifest = await getJson<Manifest>(MANIFEST);
    const first = manifest.items.find((entry) => entry.itemId === result.fingerprints[0]?.itemId);
    expect(hashText(result.fingerprints[0]?.hash ?? 0n)).toBe(first?.hash);
    const stored = storedEntry('en');
    expect(stored).toMatchObject({ schema: 3, version: answer.version, manifestVersion: manifest.version, attempted: 40, total: answer.total });
    expect(stored.items[0]).toMatchObject({ itemId: first?.itemId, hash: first?.hash, averageHash: first?.averageHash, centerHash: first?.centerHash });

    expect(await catalog.load('en', 40)).toBe(result);
    const again = loader();
    expect((await again.catalog.load('en', 40)).fingerprints).toHaveLength(result.fingerprints.length);
    expect([...paths.slice(2), ...again.paths]).toEqual([]);
  });

  it('without a manifest fingerprints the downloaded icons exactly as the service does', async () => {
    const { catalog, paths, pictures } = loader({ refuse: [MANIFEST] });
    const result = await catalog.load('en', 12);
    expect(paths).toEqual([MANIFEST, CATALOG]);
    expect(pictures).toHaveLength(result.fingerprints.length);
    expect(result.fingerprints.length).toBeGreaterThan(8);
    const manifest = new Map((await getJson<Manifest>(MANIFEST)).items.map((entry) => [entry.itemId, entry]));
    for (const print of result.fingerprints) {
      const entry = manifest.get(print.itemId);
      expect([hashText(print.hash), hashText(print.averageHash), hashText(print.centerHash), print.color]).toEqual([
        entry?.hash, entry?.averageHash, entry?.centerHash, entry?.color,
      ]);
    }
    const stored = storedEntry('en');
    expect(stored.manifestVersion).toBeUndefined();
    expect(stored.buildMs).toBeGreaterThanOrEqual(0);
  });

  it('downloads at most 12 icons at once and skips the icons that fail', async () => {
    let running = 0;
    let most = 0;
    const pictures = pictureLoader();
    const { catalog } = loader({
      refuse: [MANIFEST],
      loadPicture: async (url) => {
        running += 1;
        most = Math.max(most, running);
        await new Promise((done) => setTimeout(done, 20));
        running -= 1;
        if (pictures.urls.length % 5 === 4) {
          pictures.urls.push(url);
          throw new Error('broken icon');
        }
        return pictures.loadPicture(url);
      },
    });
    const progress: number[] = [];
    const result = await catalog.load('en', 40, (done) => progress.push(done));
    expect(most).toBe(12);
    expect(result.fingerprints.length).toBe(pictures.urls.length - Math.floor(pictures.urls.length / 5));
    expect(progress).toEqual(pictures.urls.map((_, index) => index + 1));
  });

  it('refreshes only the prices of a stale cache built from the same manifest', async () => {
    await loader().catalog.load('en', 20);
    await ageCache('en', 10, (cache) => {
      cache.items = cache.items.map((print) => ({ ...print, value: 1, fleaPrice: 1 }));
    });
    const { catalog, paths, queries } = loader();
    const result = await catalog.load('en', 20);
    expect(paths).toEqual([MANIFEST, PRICES]);
    expect(new URLSearchParams(queries[1])).toEqual(new URLSearchParams({ lang: 'en', mode: 'regular', version: '' }));
    const prices = await getJson<{ version: string; updatedAt: string; items: { id: string; fleaPrice: number | null }[] }>(`${PRICES}?lang=en&mode=regular`);
    const flea = new Map(prices.items.map((entry) => [entry.id, entry.fleaPrice]));
    expect(result.fingerprints.some((print) => print.value === 1)).toBe(false);
    for (const print of result.fingerprints) expect(print.fleaPrice ?? null).toBe(flea.get(print.itemId));
    expect(result.updatedAt).toBe(prices.updatedAt);
    expect(storedEntry('en')).toMatchObject({ priceVersion: prices.version, createdAt: prices.updatedAt });
  });

  it('reuses the cached fingerprints of the same catalogue version and refreshes their item fields', async () => {
    await loader({ refuse: [MANIFEST] }).catalog.load('en', 10);
    await ageCache('en', 10, (cache) => {
      cache.items = cache.items.map((print) => ({ ...print, name: 'stale name', hash: 0xabcn }));
    });
    const { catalog, paths, pictures } = loader({ refuse: [MANIFEST] });
    const result = await catalog.load('en', 10);
    expect(paths).toEqual([MANIFEST, CATALOG]);
    expect(pictures).toEqual([]);
    expect(result.fingerprints.every((print) => print.hash === 0xabcn && print.name !== 'stale name')).toBe(true);
    expect(Date.now() - Date.parse(result.updatedAt)).toBeLessThan(60_000);
  });

  it('takes the hashes of a rebuild from the previous cache before downloading icons', async () => {
    await loader({ refuse: [MANIFEST] }).catalog.load('en', 10);
    await ageCache('en', 10, (cache) => {
      cache.version = 'catalog-older';
      cache.items = cache.items.map((print) => ({ ...print, centerHash: 7n }));
    });
    const { catalog, pictures } = loader({ refuse: [MANIFEST] });
    const result = await catalog.load('en', 10);
    expect(pictures).toEqual([]);
    expect(result.version).not.toBe('catalog-older');
    expect(result.fingerprints.every((print) => print.centerHash === 7n)).toBe(true);
  });

  it('downloads the icons an earlier build missed once per start, keeping the other hashes', async () => {
    let broken = '';
    let brokenTries = 0;
    const failing = (url: string) => {
      broken ||= url;
      if (url === broken) brokenTries += 1;
      return url === broken ? Promise.reject(new Error('broken icon')) : pictureLoader().loadPicture(url);
    };
    const first = await loader({ refuse: [MANIFEST], loadPicture: failing }).catalog.load('en', 10);
    await ageCache('en', 10);
    const restart = loader({ refuse: [MANIFEST] });
    const retried = await restart.catalog.load('en', 10);
    expect(restart.pictures).toEqual([broken]);
    expect(retried.fingerprints).toHaveLength(first.fingerprints.length + 1);

    // A start whose retry fails too does not try again.
    await ageCache('en', 10, (cache) => {
      cache.items = cache.items.filter((print) => print.iconUrl !== broken);
    });
    const again = loader({ refuse: [MANIFEST], loadPicture: failing });
    brokenTries = 0;
    await again.catalog.load('en', 10);
    await ageCache('en', 10);
    await again.catalog.load('en', 10);
    expect(brokenTries).toBe(1);
  });

  it('builds from the community files when the catalogue request fails', async () => {
    const { catalog, paths } = loader({ refuse: [CATALOG] });
    const result = await catalog.load('ru', 30);
    expect(paths).toEqual([MANIFEST, CATALOG]);
    expect(result.version).toMatch(/^json-\d+-[0-9a-f]{24}-/);
    expect(result.fingerprints).toHaveLength(30);
    const russian = await getJson<{ items: { id: string; name: string }[] }>(`${CATALOG}?lang=ru&mode=regular&limit=30`);
    const names = new Map(russian.items.map((item) => [item.id, item.name]));
    expect(result.fingerprints.filter((print) => names.get(print.itemId) === print.name).length).toBeGreaterThan(20);
  });

  it('answers the cache when the service and the community files fail, else the catalogue error', async () => {
    const dead = { base: deadUrl, community: { dataUrl: `${deadUrl}/community`, imageUrl: `${deadUrl}/images` } };
    await expect(loader(dead).catalog.load('en', 10)).rejects.toThrow(OFFLINE_MESSAGE);
    await loader().catalog.load('en', 10);
    await ageCache('en', 60);
    const result = await loader(dead).catalog.load('en', 10);
    expect(result.fingerprints).toHaveLength((await readFingerprintCache('en', storageTextStore(localStorage)))?.items.length ?? -1);
  });

  it('still answers the catalogue when the cache store is full', async () => {
    const full = Object.assign(Object.create(localStorage) as Storage, {
      setItem: () => {
        throw new DOMException('full', 'QuotaExceededError');
      },
      getItem: (key: string) => localStorage.getItem(key),
    });
    const { catalog, paths } = loader({ cache: storageTextStore(full) });
    expect((await catalog.load('en', 10)).fingerprints.length).toBeGreaterThan(5);
    expect(await catalog.load('en', 10)).toBe(await catalog.load('en', 10));
    expect(paths).toEqual([MANIFEST, CATALOG]);
    expect(localStorage.getItem(fingerprintCacheKey('en'))).toBeNull();
  });

  it('shares one load between concurrent calls of the same language and limit', async () => {
    const { catalog, paths } = loader();
    const [first, second, other] = [catalog.load('en', 15), catalog.load('en', 15), catalog.load('en', 16)];
    expect(second).toBe(first);
    expect(other).not.toBe(first);
    await Promise.all([first, second, other]);
    expect(paths.filter((path) => path === CATALOG)).toHaveLength(2);
  });
});

describe('when the cache answers without the service', () => {
  const cacheOf = (count: number, minutesOld: number, total: number, limit?: number): FingerprintCache => ({
    schema: 3, version: 'v', createdAt: new Date(Date.now() - minutesOld * 60_000).toISOString(), attempted: count, total,
    ...(limit === undefined ? {} : { limit }),
    items: Array.from({ length: count }, (_, i) => ({
      itemId: `item-${i}`, name: `Item ${i}`, iconUrl: 'i', width: 1, height: 1, value: 1, hash: BigInt(i), averageHash: 0n, centerHash: 0n, color: [],
    })),
  });

  it.each([
    ['fresh and large enough', 3000, 2, 3000, undefined, 3000, true, 0],
    ['fresh and holding the whole source, for a larger limit too', 3000, 2, 3000, undefined, 6000, true, 0],
    ['fresh but holding fewer than the limit and the source', 3000, 2, 5000, undefined, 6000, true, 2],
    // Items without icons never get a fingerprint: the build that asked for all 3000 is enough.
    ['fresh, short of a few iconless items, built for the limit', 2900, 2, 3000, 3000, 3000, true, 0],
    ['older than five minutes', 3000, 6, 3000, undefined, 3000, true, 2],
    ['old, but the browser is offline', 3000, 60, 5000, undefined, 6000, false, 0],
  ])('%s', async (_name, count, minutesOld, total, builtFor, limit, online, requests) => {
    await writeFingerprintCache('en', cacheOf(count, minutesOld, total, builtFor), storageTextStore(localStorage));
    const { catalog, paths } = loader({ base: deadUrl, community: { dataUrl: deadUrl, imageUrl: deadUrl }, isOnline: () => online });
    expect((await catalog.load('en', limit)).fingerprints).toHaveLength(count);
    expect(paths).toHaveLength(requests);
  });

  it('keeps one language: writing an entry removes the others, and local storage entries of earlier versions go', async () => {
    const store = storageTextStore(localStorage);
    await writeFingerprintCache('en', cacheOf(2, 0, 2), store);
    await writeFingerprintCache('ru', cacheOf(3, 0, 3), store);
    expect(await readFingerprintCache('en', store)).toBeNull();
    expect((await readFingerprintCache('ru', store))?.items).toHaveLength(3);
    localStorage.setItem('nox-loot-v1', '{}');
    removeLegacyCacheEntries(localStorage);
    expect(Object.keys(localStorage)).toEqual(['nox-loot-v1']);
  });

  it('deletes an unreadable entry', async () => {
    localStorage.setItem(fingerprintCacheKey('en'), '{"schema":2}');
    await expect(loader({ base: deadUrl, community: { dataUrl: deadUrl, imageUrl: deadUrl } }).catalog.load('en')).rejects.toThrow();
    expect(localStorage.getItem(fingerprintCacheKey('en'))).toBeNull();
  });
});
