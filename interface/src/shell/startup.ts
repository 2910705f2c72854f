// Everything that must happen before the first render, in order (the bridge is already
// published by ./boot).

import { routeDeepLink } from './deepLinks';
import { errorText, logEvent } from './diagnostics';
import { getIpc, listenNow } from './ipc';

function routeAll(urls: unknown): void {
  if (!Array.isArray(urls)) return;
  for (const url of urls) if (typeof url === 'string') routeDeepLink(url);
}

function stackOf(error: unknown): string {
  return error instanceof Error ? (error.stack ?? '') : '';
}

export function installFailureListeners(): void {
  window.addEventListener('error', (event) => {
    logEvent('window_error', `${event.message} ${stackOf(event.error)}`);
  });
  window.addEventListener('unhandledrejection', (event) => {
    const reason: unknown = event.reason;
    logEvent('unhandled_rejection', reason instanceof Error ? `${reason.message} ${stackOf(reason)}` : errorText(reason));
  });
}

export async function startShell(): Promise<void> {
  const ipc = getIpc();
  if (ipc) {
    try {
      routeAll(await ipc.invoke('plugin:deep-link|get_current'));
    } catch {
      // Counts as started without links.
    }
    listenNow(ipc, 'deep-link://new-url', (event) => routeAll(event.payload));
  }
  installFailureListeners();
}
