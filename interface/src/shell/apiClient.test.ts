import { createServer, type IncomingMessage, type Server } from 'node:http';
import type { AddressInfo } from 'node:net';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { ApiError, createApiClient } from './apiClient';

// A real local service: each path answers one way, and every request's headers are kept.
const seen: IncomingMessage['headers'][] = [];
let server: Server;
let base: string;

beforeAll(async () => {
  server = createServer((req, res) => {
    seen.push(req.headers);
    const json = (status: number, body: unknown, headers: Record<string, string> = {}) => {
      res.writeHead(status, { 'content-type': 'application/json', ...headers });
      res.end(JSON.stringify(body));
    };
    switch (req.url) {
      case '/ok':
        return json(200, { ok: true });
      case '/missing':
        return json(404, { error: { message: 'Item not found', request_id: 'req-404' } });
      case '/invalid':
        return json(422, { error: { message: 'bad nickname' } }, { 'x-request-id': 'hdr-422' });
      case '/limited-message':
        return json(429, { error: { message: 'Slow down' } });
      case '/limited-plain':
        res.writeHead(429, { 'content-type': 'text/plain' });
        return res.end('too many');
      case '/broken':
        return json(500, {});
      case '/teapot':
        return json(418, null);
      case '/slow':
        return setTimeout(() => json(200, { late: true }), 2000);
      default:
        return json(200, { echo: req.url });
    }
  });
  await new Promise<void>((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/`;
});

afterAll(() => {
  server.closeAllConnections();
  server.close();
});

function client() {
  const logs: string[] = [];
  return { api: createApiClient(base, (event, detail) => logs.push(`${event} ${detail}`)), logs };
}

async function failure(promise: Promise<unknown>): Promise<ApiError> {
  const error = await promise.then(
    () => undefined,
    (e: unknown) => e,
  );
  expect(error).toBeInstanceOf(ApiError);
  return error as ApiError;
}

describe('HTTP error answers', () => {
  it.each([
    ['/missing', 'not_found', 404, 'Item not found', 'req-404'],
    ['/invalid', 'validation', 422, 'bad nickname', 'hdr-422'],
    ['/limited-message', 'rate_limited', 429, 'Slow down', undefined],
    ['/limited-plain', 'rate_limited', 429, 'HTTP 429', undefined],
    ['/broken', 'server', 500, 'HTTP 500', undefined],
    ['/teapot', 'unknown', 418, 'HTTP 418', undefined],
  ])('%s gives %s', async (path, code, status, message, requestId) => {
    const { api, logs } = client();
    const error = await failure(api.request(path));
    expect([error.code, error.status, error.message, error.requestId]).toEqual([code, status, message, requestId]);
    expect(logs).toEqual([`api_http_error ${path} status=${status} request_id=${requestId ?? 'none'}`]);
  });
});

describe('transport failures', () => {
  it('times out with code timeout and logs nothing', async () => {
    const { api, logs } = client();
    const error = await failure(api.request('/slow', { timeoutMs: 100 }));
    expect([error.code, error.message, error.status]).toEqual(['timeout', 'Превышено время ожидания', undefined]);
    expect(logs).toEqual([]);
  });

  it('a caller abort gives code unknown', async () => {
    const { api } = client();
    const caller = new AbortController();
    const pending = api.request('/slow', { signal: caller.signal });
    setTimeout(() => caller.abort('superseded'), 50);
    const error = await failure(pending);
    expect([error.code, error.message]).toEqual(['unknown', 'Превышено время ожидания']);
  });

  it('a signal aborted before the call never reaches the service', async () => {
    const { api } = client();
    const before = seen.length;
    const error = await failure(api.request('/ok', { signal: AbortSignal.abort('cancelled') }));
    expect(error.code).toBe('unknown');
    expect(seen.length).toBe(before);
  });

  it('an unreachable service is offline and logged with the path only', async () => {
    const closed = createServer();
    await new Promise<void>((resolve) => closed.listen(0, '127.0.0.1', resolve));
    const port = (closed.address() as AddressInfo).port;
    await new Promise<void>((resolve) => closed.close(() => resolve()));
    const logs: string[] = [];
    const api = createApiClient(`http://127.0.0.1:${port}`, (event, detail) => logs.push(`${event} ${detail}`));
    const error = await failure(api.request('/v1/ready?x=1'));
    expect([error.code, error.message]).toEqual(['offline', 'Нет соединения с NOX API']);
    expect(logs).toHaveLength(1);
    expect(logs[0]).toMatch(/^api_transport_error \/v1\/ready \S/);
  });
});

describe('requests', () => {
  it('sends the default headers and parses the body', async () => {
    const { api } = client();
    await expect(api.request('ok', { method: 'POST', body: '{}', authToken: 'tok' })).resolves.toEqual({ ok: true });
    const headers = seen.at(-1);
    expect(headers?.['content-type']).toBe('application/json');
    expect(headers?.authorization).toBe('Bearer tok');
    expect(headers?.['x-request-id']).toMatch(/^[0-9a-f-]{36}$/);
  });

  it('keeps headers the caller set and uses the token provider only as a default', async () => {
    const { api } = client();
    api.setAuthTokenProvider(() => 'from-provider');
    await api.request('/ok', { headers: { 'X-Request-ID': 'mine', 'Content-Type': 'text/plain' }, body: 'x', method: 'POST' });
    expect(seen.at(-1)?.['x-request-id']).toBe('mine');
    expect(seen.at(-1)?.['content-type']).toBe('text/plain');
    expect(seen.at(-1)?.authorization).toBe('Bearer from-provider');
    await api.request('/ok', { headers: { Authorization: 'Bearer explicit' } });
    expect(seen.at(-1)?.authorization).toBe('Bearer explicit');
  });

  it('builds URLs from a base with one trailing slash removed', () => {
    const api = createApiClient('https://svc.example/api/');
    expect(api.url('/ready')).toBe('https://svc.example/api/ready');
    expect(api.url('v1/squads')).toBe('https://svc.example/api/v1/squads');
    expect(api.websocket('/v1/squads/A/ws')).toBe('wss://svc.example/api/v1/squads/A/ws');
    expect(createApiClient('http://127.0.0.1:9').websocket('x')).toBe('ws://127.0.0.1:9/x');
  });
});
