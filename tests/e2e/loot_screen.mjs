// A generated loot screen for the overlay's desktop tests and benchmark: a searched container and
// the inventory drawn from the sample world of the project's own service, written as PNG, with
// what the analysis should find on it.
import { spawnSync } from 'node:child_process';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const interfaceDir = path.resolve(import.meta.dirname, '../../interface');

/**
 * A loot screen of `width` × `height` whose regions the analysis names in Node for at least three
 * items and leaves one unnamed, so a desktop test is about the desktop path.
 */
export async function writeLootScreen(serviceUrl, file, width, height) {
  const { createServer } = await import(pathToFileURL(path.join(interfaceDir, 'node_modules/vite/dist/node/index.js')).href);
  const server = await createServer({ root: interfaceDir, logLevel: 'error', server: { middlewareMode: true, hmr: false } });
  try {
    const world = await server.ssrLoadModule('/src/recognition/sampleWorld.ts');
    const { generateLootScreen } = await server.ssrLoadModule('/src/overlay/lootScreen.ts');
    const { recognizePicture } = await server.ssrLoadModule('/src/recognition/recognizer.ts');
    const { lootZones, cutZone } = await server.ssrLoadModule('/src/overlay/lootZones.ts');
    const { analyseLoot } = await server.ssrLoadModule('/src/overlay/lootAnalysis.ts');
    const catalog = await world.loadServiceCatalog(serviceUrl, 'en', 3000);
    const icons = await world.loadIcons(catalog);
    for (let seed = 1; ; seed += 1) {
      const screen = generateLootScreen(icons, { screenWidth: width, screenHeight: height, seed });
      const zones = lootZones(screen.picture).map((zone) => {
        const picture = cutZone(screen.picture, zone);
        return { zone, picture, result: recognizePicture(picture, catalog) };
      });
      const analysis = analyseLoot(width, height, zones, 'en');
      const near = (a, b) => Math.abs(a.left - b.left) <= 2 && Math.abs(a.top - b.top) <= 2;
      const named = screen.items.filter((item) => !item.covered && analysis.items.some((entry) => entry.best?.itemId === item.itemId && near(entry.pixels, item.pixels)));
      const unnamed = analysis.items.find((entry) => !entry.best && entry.region.candidates.length > 0 && entry.region.width * entry.region.height <= 4);
      if (named.length < 3 || !unnamed) continue;
      const convert = spawnSync('convert', ['-size', `${width}x${height}`, '-depth', '8', 'rgba:-', file], { input: Buffer.from(screen.picture.data.buffer) });
      if (convert.status !== 0) throw new Error(`convert: ${convert.stderr}`);
      return {
        pixels: Buffer.from(screen.picture.data.buffer),
        named: named.map((item) => ({ itemId: item.itemId, zone: item.zone, ...item.pixels })),
        unnamed: unnamed.pixels,
      };
    }
  } finally {
    await server.close();
  }
}
