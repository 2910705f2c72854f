import { nox } from './bridge';

/** Writes an (event, detail) pair to the core's diagnostics log; a plain browser has none. */
export function logEvent(event: string, detail: string): void {
  nox()?.runtime?.log?.(event, detail)?.catch(() => undefined);
}

export function errorText(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  return String(error);
}
