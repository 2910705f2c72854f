// Anonymous client for the account and knowledge service. Authenticated calls go through the core.

import { API_BASE_URL } from './config';
import { errorText, logEvent } from './diagnostics';

export type ApiErrorCode = 'not_found' | 'validation' | 'rate_limited' | 'server' | 'unknown' | 'timeout' | 'offline';

export class ApiError extends Error {
  readonly code: ApiErrorCode;
  readonly status: number | undefined;
  readonly requestId: string | undefined;

  constructor(message: string, code: ApiErrorCode, status?: number, requestId?: string) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
    this.status = status;
    this.requestId = requestId;
  }
}

export const TIMEOUT_MESSAGE = 'Превышено время ожидания';
export const OFFLINE_MESSAGE = 'Нет соединения с NOX API';

export interface RequestOptions extends RequestInit {
  timeoutMs?: number;
  authToken?: string;
}

export interface ApiClient {
  readonly baseUrl: string;
  url(path: string): string;
  websocket(path: string): string;
  request<T = unknown>(path: string, options?: RequestOptions): Promise<T>;
  setAuthTokenProvider(provider: (() => string | null | undefined) | null): void;
}

function codeForStatus(status: number): ApiErrorCode {
  if (status === 404) return 'not_found';
  if (status === 422) return 'validation';
  if (status === 429) return 'rate_limited';
  if (status >= 500) return 'server';
  return 'unknown';
}

function pathForLog(url: string): string {
  try {
    return new URL(url).pathname;
  } catch {
    return url.slice(0, 180);
  }
}

interface ErrorBody {
  error?: { message?: unknown; request_id?: unknown };
}

function textOrUndefined(value: unknown): string | undefined {
  return typeof value === 'string' && value !== '' ? value : undefined;
}

export function createApiClient(
  baseUrl: string,
  log: (event: string, detail: string) => void = logEvent,
): ApiClient {
  const base = baseUrl.endsWith('/') ? baseUrl.slice(0, -1) : baseUrl;
  let tokenProvider: (() => string | null | undefined) | null = null;

  const url = (path: string) => (path.startsWith('/') ? `${base}${path}` : `${base}/${path}`);

  async function request<T>(path: string, options: RequestOptions = {}): Promise<T> {
    const { timeoutMs = 8000, authToken, signal: callerSignal, ...init } = options;
    const target = url(path);
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort('timeout'), timeoutMs);
    const onCallerAbort = () => controller.abort(callerSignal?.reason);
    if (callerSignal?.aborted) onCallerAbort();
    else callerSignal?.addEventListener('abort', onCallerAbort);

    const headers = new Headers(init.headers);
    if (typeof init.body === 'string' && !headers.has('Content-Type')) headers.set('Content-Type', 'application/json');
    const token = authToken ?? tokenProvider?.();
    if (token && !headers.has('Authorization')) headers.set('Authorization', `Bearer ${token}`);
    if (!headers.has('X-Request-ID')) headers.set('X-Request-ID', crypto.randomUUID());

    try {
      let response: Response;
      let text: string;
      try {
        response = await fetch(target, {
          ...init,
          headers,
          credentials: init.credentials ?? 'include',
          signal: controller.signal,
        });
        text = await response.text();
      } catch (error) {
        if (controller.signal.aborted) {
          throw new ApiError(TIMEOUT_MESSAGE, callerSignal?.aborted ? 'unknown' : 'timeout');
        }
        log('api_transport_error', `${pathForLog(target)} ${errorText(error)}`);
        throw new ApiError(OFFLINE_MESSAGE, 'offline');
      }

      let body: unknown = null;
      try {
        body = text === '' ? null : JSON.parse(text);
      } catch {
        if (response.ok) throw new ApiError(`Invalid JSON from ${pathForLog(target)}`, 'unknown', response.status);
      }
      if (response.ok) return body as T;

      const error = (body as ErrorBody | null)?.error;
      const requestId = textOrUndefined(error?.request_id) ?? textOrUndefined(response.headers.get('x-request-id'));
      log('api_http_error', `${pathForLog(target)} status=${response.status} request_id=${requestId ?? 'none'}`);
      throw new ApiError(
        textOrUndefined(error?.message) ?? `HTTP ${response.status}`,
        codeForStatus(response.status),
        response.status,
        requestId,
      );
    } finally {
      clearTimeout(timer);
      callerSignal?.removeEventListener('abort', onCallerAbort);
    }
  }

  return {
    baseUrl: base,
    url,
    websocket: (path: string) => url(path).replace(/^http(s?):/, 'ws$1:'),
    request,
    setAuthTokenProvider: (provider) => {
      tokenProvider = provider;
    },
  };
}

export const api = createApiClient(API_BASE_URL);
