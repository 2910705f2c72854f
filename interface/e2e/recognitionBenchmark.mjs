// Item recognition figures on generated stash frames built from the sample world's icons of the
// project's own service: top-1 accuracy over 20 frames at 1920×1080 and 20 at 2560×1440, the
// median time of one 2560×1440 recognition beside one plain luminance pass over the same pixels,
// and a cold fingerprint build of the catalogue (icons downloaded and fingerprinted), in Node's V8.
import { createServer } from 'vite';
import { startNoxService } from './noxService.mjs';

const FRAMES = 20;
const RUNS = 9;
const median = (samples) => [...samples].sort((a, b) => a - b)[Math.floor(samples.length / 2)];

const service = await startNoxService([]);
const server = await createServer({ root: new URL('..', import.meta.url).pathname, logLevel: 'error', server: { middlewareMode: true, hmr: false } });
try {
  const world = await server.ssrLoadModule('/src/recognition/sampleWorld.ts');
  const generator = await server.ssrLoadModule('/src/recognition/stashFrameGenerator.ts');
  const { recognizePicture } = await server.ssrLoadModule('/src/recognition/recognizer.ts');
  const { frameAccuracy } = await server.ssrLoadModule('/src/recognition/frameAccuracy.ts');
  const { luminancePicture } = await server.ssrLoadModule('/src/recognition/grid.ts');

  const coldStart = performance.now();
  const cold = await world.loadServiceCatalog(service.url, 'en', 6000, { withoutManifest: true });
  const coldMs = performance.now() - coldStart;
  const catalog = await world.loadServiceCatalog(service.url);
  const icons = await world.loadIcons(catalog);

  for (const [width, height] of [[1920, 1080], [2560, 1440]]) {
    let items = 0;
    let named = 0;
    let emptyNamed = 0;
    for (let seed = 1; seed <= FRAMES; seed += 1) {
      const frame = generator.generateStashFrame(icons, { screenWidth: width, screenHeight: height, seed: seed * 7919 });
      const accuracy = frameAccuracy(frame, recognizePicture(frame.picture, catalog));
      items += accuracy.items;
      named += accuracy.named;
      emptyNamed += accuracy.emptyNamed;
    }
    console.log(
      `recognition: ${width}x${height}, ${FRAMES} frames: ${named} of ${items} item regions named right ` +
        `(${((100 * named) / Math.max(1, items)).toFixed(1)} %, target >= 98 %), ${emptyNamed} empty cells named (target 0)`,
    );
  }

  const frame = generator.generateStashFrame(icons, { screenWidth: 2560, screenHeight: 1440, seed: 1 });
  recognizePicture(frame.picture, catalog); // warm-up
  const recognition = median(Array.from({ length: RUNS }, () => {
    const start = performance.now();
    recognizePicture(frame.picture, catalog);
    return performance.now() - start;
  }));
  const pass = median(Array.from({ length: RUNS }, () => {
    const start = performance.now();
    luminancePicture(frame.picture);
    return performance.now() - start;
  }));
  console.log(
    `recognition: one 2560x1440 frame, ${catalog.length} fingerprints, median of ${RUNS}: ${recognition.toFixed(1)} ms (target < 50 ms); ` +
      `one luminance pass ${pass.toFixed(1)} ms, ratio ${(recognition / pass).toFixed(1)}`,
  );
  console.log(`fingerprints: cold build of ${cold.length} items from their icons: ${((cold.length * 1000) / coldMs).toFixed(0)} items/s`);
} finally {
  await server.close();
  service.close();
}
