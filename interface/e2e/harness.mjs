// Servers and browser for the plain-browser end-to-end tests.
import { createReadStream, existsSync, statSync } from 'node:fs';
import { createServer } from 'node:http';
import { extname, join, normalize, resolve } from 'node:path';
import { chromium } from 'playwright-core';
import { build } from 'vite';

export { startNoxService } from './noxService.mjs';

const root = resolve(import.meta.dirname, '..');

function listen(server) {
  return new Promise((done) => server.listen(0, '127.0.0.1', () => done(server.address().port)));
}

/** A stand-in for the account service; `state.schema` and `state.nodes` shape its answers. */
export async function startFakeService() {
  const state = { schema: 1, nodes: 120, requests: [] };
  const server = createServer((req, res) => {
    const cors = {
      'access-control-allow-origin': req.headers.origin ?? '*',
      'access-control-allow-credentials': 'true',
      'access-control-allow-headers': 'content-type, authorization, x-request-id',
      'access-control-allow-methods': 'GET, POST, PUT, DELETE',
    };
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors);
      return res.end();
    }
    state.requests.push(req.url);
    const json = (status, body) => {
      res.writeHead(status, { ...cors, 'content-type': 'application/json' });
      res.end(JSON.stringify(body));
    };
    const path = new URL(req.url, 'http://x').pathname;
    if (path === '/ready') {
      return json(200, { product_version: '9.9.9', api_schema_version: state.schema, knowledge: { fallback_available: true } });
    }
    if (path === '/v1/knowledge/quests/graph') {
      return json(200, { nodes: Array.from({ length: state.nodes }, (_, i) => ({ id: `q${i}` })) });
    }
    return json(404, { error: { message: 'not here' } });
  });
  const port = await listen(server);
  return { state, url: `http://127.0.0.1:${port}`, close: () => server.close() };
}

/** Builds the interface against the given service into its own folder, then serves it. */
export async function buildAndServe(apiUrl, folder = 'dist-e2e') {
  const site = await serveFolder(join(root, folder));
  await buildInto(site.folder, apiUrl);
  return site;
}

export async function buildInto(outDir, apiUrl) {
  process.env.VITE_NOX_API_URL = apiUrl;
  // Community game data from the service's own mirror, as a desktop build configured for it reads it.
  process.env.VITE_NOX_GAMEDATA_URL = `${apiUrl}/community`;
  process.env.VITE_NOX_GAMEDATA_IMAGES_URL = `${apiUrl}/community/images`;
  await build({ root, logLevel: 'warn', build: { outDir, emptyOutDir: true } });
}

/** Serves a folder's files as they are at each request, so the address is known before the build. */
export async function serveFolder(outDir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.svg': 'image/svg+xml', '.json': 'application/json',
    '.png': 'image/png', '.jpg': 'image/jpeg' };
  const server = createServer((req, res) => {
    const path = new URL(req.url, 'http://x').pathname;
    const file = normalize(join(outDir, path === '/' ? 'index.html' : path));
    if (!file.startsWith(outDir) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'content-type': types[extname(file)] ?? 'application/octet-stream' });
    createReadStream(file).pipe(res);
  });
  const port = await listen(server);
  return { url: `http://127.0.0.1:${port}`, folder: outDir, close: () => server.close() };
}

/** Chromium with a fresh temporary profile; each test opens its own isolated context. */
export function launchBrowser() {
  return chromium.launch({
    executablePath: process.env.CHROMIUM_PATH ?? '/usr/bin/chromium',
    headless: true,
    args: [
      '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
    ],
  });
}
