// The fingerprint catalogue and the item icons of a running knowledge service, loaded without a
// page (Node): what recogniser tests, benchmarks and the command-line recogniser compare against.

import { decodeRgbaPng } from '../accounting/testPng';
import { createFingerprintCatalogLoader } from '../accounting/fingerprintCatalog';
import { memoryTextStore } from '../accounting/fingerprintStore';
import type { ItemFingerprint } from '../accounting/itemFingerprint';
import { createApiClient } from '../shell/apiClient';
import type { PixelPicture } from './preprocess';
import type { FrameIcon } from './stashFrameGenerator';

export async function fetchPicture(url: string): Promise<PixelPicture> {
  const response = await fetch(url);
  if (!response.ok) throw new Error(`${url}: ${response.status}`);
  return decodeRgbaPng(new Uint8Array(await response.arrayBuffer()));
}

/**
 * The service's fingerprint catalogue for a language, built as the page builds it; without the
 * manifest every icon is downloaded and fingerprinted.
 */
export async function loadServiceCatalog(serviceUrl: string, language = 'en', limit = 6000, options: { withoutManifest?: boolean } = {}): Promise<ItemFingerprint[]> {
  const client = createApiClient(serviceUrl, () => {});
  const loader = createFingerprintCatalogLoader({
    client: options.withoutManifest
      ? { ...client, request: (path, init) => (path.startsWith('/v1/knowledge/items/fingerprints') ? Promise.reject(new Error('no manifest')) : client.request(path, init)) }
      : client,
    community: { dataUrl: `${serviceUrl}/community`, imageUrl: `${serviceUrl}/community/images` },
    loadPicture: fetchPicture,
    cache: memoryTextStore(),
    isOnline: () => true,
  });
  return (await loader.load(language, limit)).fingerprints;
}

/** The icons of the catalogue's items, decoded. */
export async function loadIcons(catalog: readonly ItemFingerprint[]): Promise<FrameIcon[]> {
  return Promise.all(
    catalog.map(async (print) => ({ itemId: print.itemId, width: print.width, height: print.height, picture: await fetchPicture(print.iconUrl) })),
  );
}
