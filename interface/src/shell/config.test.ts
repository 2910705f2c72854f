import { afterEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_API_URL, runtimeAddress } from './config';

describe('service addresses', () => {
  afterEach(() => {
    Reflect.deleteProperty(globalThis, '__NOX_RUNTIME__');
    vi.resetModules();
  });

  it('reads only non-empty texts the core published', () => {
    const scope = { __NOX_RUNTIME__: { apiUrl: 'http://127.0.0.1:8787', gamedataUrl: '', gamedataImagesUrl: 7 } };
    expect(runtimeAddress('apiUrl', scope)).toBe('http://127.0.0.1:8787');
    expect(runtimeAddress('gamedataUrl', scope)).toBeUndefined();
    expect(runtimeAddress('gamedataImagesUrl', scope)).toBeUndefined();
    expect(runtimeAddress('apiUrl', {})).toBeUndefined();
  });

  it('the shared API client uses the address the core published before the page loaded', async () => {
    Object.assign(globalThis, { __NOX_RUNTIME__: { apiUrl: 'http://127.0.0.1:9/', gamedataUrl: 'http://127.0.0.1:9/community' } });
    vi.resetModules();
    const { api } = await import('./apiClient');
    const config = await import('./config');
    expect(api.url('/ready')).toBe('http://127.0.0.1:9/ready');
    expect(config.GAMEDATA_URL).toBe('http://127.0.0.1:9/community');
  });

  it('falls back to the build setting in a plain browser', async () => {
    vi.resetModules();
    const { API_BASE_URL } = await import('./config');
    expect(API_BASE_URL).toBe(import.meta.env.VITE_NOX_API_URL || DEFAULT_API_URL);
  });
});
