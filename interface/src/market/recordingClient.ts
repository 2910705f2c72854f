// An API client for tests against the project's own service that notes every path it is asked for.

import { createApiClient, type ApiClient, type RequestOptions } from '../shell/apiClient';

export interface SentRequest {
  path: string;
  signal: AbortSignal | undefined;
}

export interface RecordingClient extends ApiClient {
  sent: SentRequest[];
  /** Requests whose path contains this text go to a path the service does not know, and fail. */
  failing: string | null;
}

export function recordingClient(baseUrl: string): RecordingClient {
  const real = createApiClient(baseUrl, () => undefined);
  const client: RecordingClient = {
    ...real,
    sent: [],
    failing: null,
    request<T>(path: string, options?: RequestOptions): Promise<T> {
      client.sent.push({ path, signal: options?.signal ?? undefined });
      if (client.failing !== null && path.includes(client.failing)) return real.request<T>(`/unreachable${path}`, options);
      return real.request<T>(path, options);
    },
  };
  return client;
}
