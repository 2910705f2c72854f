// The JSON export of the main stores: what the player can keep before anything is deleted, and
// what data import reads back.

import { storageAdapter } from './adapter';

export const EXPORTED_STORES = ['nox-journal-v1', 'nox-loot-v1', 'nox-knowledge-v1', 'nox-preferences-v1', 'nox-routes-v1'] as const;

export interface ExportDocument {
  format: 'nox-local-export';
  version: 1;
  exportedAt: string;
  data: Record<string, unknown>;
}

/** Every exported store that has a stored text; a text that does not parse is marked unreadable. */
export async function exportDocument(now: Date = new Date()): Promise<ExportDocument> {
  const data: Record<string, unknown> = {};
  for (const key of EXPORTED_STORES) {
    const text = await storageAdapter.getItem(key);
    if (text === null) continue;
    try {
      data[key] = JSON.parse(text) as unknown;
    } catch {
      data[key] = { unreadable: true };
    }
  }
  return { format: 'nox-local-export', version: 1, exportedAt: now.toISOString(), data };
}

export function exportFileName(now: Date): string {
  return `nox-export-${now.toISOString().slice(0, 10)}.json`;
}

/** Saves the export as a file through the page's download. */
export async function downloadExport(now: Date = new Date()): Promise<void> {
  const document = await exportDocument(now);
  const url = URL.createObjectURL(new Blob([JSON.stringify(document, null, 2)], { type: 'application/json' }));
  const link = window.document.createElement('a');
  link.href = url;
  link.download = exportFileName(now);
  link.click();
  // The download has taken its copy once the click has been handled.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
