import { readdirSync, readFileSync, statSync } from 'node:fs';
import { extname, join, normalize, relative, resolve } from 'node:path';
import react from '@vitejs/plugin-react';
import type { Plugin } from 'vite';
import { defineConfig } from 'vitest/config';

const root = import.meta.dirname;
const dataRoot = resolve(root, '../data');

// The shipped data folder is served as "/data/…", its map pictures as "/maps/…".
function urlForDataFile(file: string): string {
  const path = relative(dataRoot, file).split('\\').join('/');
  return path.startsWith('maps/') ? `/${path}` : `/data/${path}`;
}

function dataFileForUrl(url: string): string | null {
  const path = decodeURIComponent(url.split('?')[0] ?? '');
  const inside = path.startsWith('/maps/') ? path.slice(1) : path.startsWith('/data/') ? path.slice('/data/'.length) : null;
  if (inside === null) return null;
  const file = normalize(join(dataRoot, inside));
  return file.startsWith(`${dataRoot}/`) ? file : null;
}

const CONTENT_TYPES: Record<string, string> = {
  '.json': 'application/json', '.svg': 'image/svg+xml', '.png': 'image/png', '.jpg': 'image/jpeg',
};

function filesBelow(folder: string): string[] {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? filesBelow(path) : [path];
  });
}

function shippedData(): Plugin {
  return {
    name: 'nox-shipped-data',
    configureServer(server) {
      server.middlewares.use((req, res, next) => {
        const file = req.url ? dataFileForUrl(req.url) : null;
        if (!file || !statSync(file, { throwIfNoEntry: false })?.isFile()) return next();
        res.setHeader('Content-Type', CONTENT_TYPES[extname(file)] ?? 'application/octet-stream');
        res.end(readFileSync(file));
      });
    },
    generateBundle() {
      for (const file of filesBelow(dataRoot)) {
        this.emitFile({ type: 'asset', fileName: urlForDataFile(file).slice(1), source: readFileSync(file) });
      }
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), shippedData()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    target: 'es2022',
    // The desktop web view fetches a module-preloaded file again when the module loads (the
    // app's own scheme is not cached), so preloading would fetch and hold every start-up module
    // twice; imports are served from memory, so loading them as they are met costs no time.
    modulePreload: false,
    rolldownOptions: {
      input: {
        index: resolve(root, 'index.html'),
        overlay: resolve(root, 'overlay.html'),
      },
    },
  },
  test: {
    include: ['src/**/*.test.ts', 'src/**/*.test.tsx'],
    environment: 'node',
  },
});
