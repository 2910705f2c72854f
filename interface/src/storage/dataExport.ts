// The JSON export of the main stores: what the player can keep before anything is deleted, and
// what data import reads back.

import { saveTextFile, utcDate } from '../shell/saveFile';
import { storageAdapter } from './adapter';
import { EXPORTED_STORES } from './importValidation';

export interface ExportDocument {
  format: 'nox-local-export';
  version: 1;
  exportedAt: string;
  data: Record<string, unknown>;
}

/** Every exported store that has a stored text; a text that does not parse is marked unreadable. */
export async function exportDocument(now: Date = new Date()): Promise<ExportDocument> {
  const texts = await Promise.all(EXPORTED_STORES.map((key) => storageAdapter.getItem(key)));
  const data: Record<string, unknown> = {};
  EXPORTED_STORES.forEach((key, index) => {
    const text = texts[index];
    if (text === null || text === undefined) return;
    try {
      data[key] = JSON.parse(text) as unknown;
    } catch {
      data[key] = { unreadable: true };
    }
  });
  return { format: 'nox-local-export', version: 1, exportedAt: now.toISOString(), data };
}

export function exportFileName(now: Date): string {
  return `nox-export-${utcDate(now)}.json`;
}

/** Saves the export as a file through the page's download. */
export async function downloadExport(now: Date = new Date()): Promise<void> {
  const document = await exportDocument(now);
  saveTextFile(exportFileName(now), JSON.stringify(document, null, 2), 'application/json');
}
