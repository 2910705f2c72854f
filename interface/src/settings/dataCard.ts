// The data card's actions: exports, imports waiting for the player's confirmation, the support
// bundle and the deletion of local data. Every write is followed by a reload of the window.

import { create } from 'zustand';
import { errorText, logEvent } from '../shell/diagnostics';
import { pushToast } from '../shell/toasts';
import { applyJsonImport, planJsonImport, refusalMessage, type JsonImportPlan } from '../storage/dataImport';
import { downloadExport } from '../storage/dataExport';
import { dataTransferText } from '../storage/dataTransferText';
import { deleteLocalData } from '../storage/deleteData';
import { applyCsvImport, downloadRaidsCsv, planCsvImport, type CsvImportPlan } from '../storage/raidCsv';
import { downloadSupportBundle } from '../storage/supportBundle';

export const RELOAD_DELAY_MS = 700;

export type PendingAction = JsonImportPlan | CsvImportPlan | { kind: 'delete' };

export interface DataCardState {
  pending: PendingAction | null;
  busy: boolean;
  exportJson(): Promise<void>;
  importJson(file: Blob): Promise<void>;
  exportCsv(): Promise<void>;
  importCsv(file: Blob): Promise<void>;
  supportBundle(): void;
  askDelete(): void;
  confirm(): Promise<void>;
  cancel(): void;
}

const t = dataTransferText.text;

export function createDataCard(reload: () => void = () => window.location.reload()) {
  const after = (title: Parameters<typeof t>[0], body: Parameters<typeof t>[0], tone: 'success' | 'warning') => {
    pushToast(t(title), t(body), tone);
    setTimeout(reload, RELOAD_DELAY_MS);
  };

  return create<DataCardState>()((set, get) => {
    /** Reads and checks a file; a refusal is shown and nothing waits for confirmation. */
    const plan = async (file: Blob, make: (text: Promise<string>) => Promise<PendingAction>, refused: Parameters<typeof t>[0]) => {
      set({ busy: true });
      try {
        set({ pending: await make(file.text()), busy: false });
      } catch (error) {
        set({ pending: null, busy: false });
        pushToast(t(refused), refusalMessage(error) ?? t('fileDamaged'), 'warning');
      }
    };
    const settle = async (work: () => Promise<void>, onDone: () => void, onFail: () => void) => {
      set({ busy: true });
      try {
        await work();
        set({ pending: null, busy: false });
        onDone();
      } catch (error) {
        set({ pending: null, busy: false });
        logEvent('data-transfer', errorText(error));
        onFail();
      }
    };

    return {
      pending: null,
      busy: false,
      exportJson: () =>
        downloadExport().then(
          () => pushToast(t('exportDone'), t('exportDoneBody'), 'success'),
          () => pushToast(t('exportError'), t('exportErrorBody'), 'warning'),
        ),
      importJson: (file) => plan(file, planJsonImport, 'importRejected'),
      exportCsv: () => downloadRaidsCsv().catch(() => pushToast(t('csvError'), t('csvReadError'), 'warning')),
      importCsv: (file) => plan(file, planCsvImport, 'csvRejected'),
      supportBundle: () => {
        downloadSupportBundle();
        pushToast(t('bundleDone'), t('bundleDoneBody'), 'success');
      },
      askDelete: () => set({ pending: { kind: 'delete' } }),
      cancel: () => set({ pending: null }),
      confirm: async () => {
        const pending = get().pending;
        if (!pending || get().busy) return;
        if (pending.kind === 'json') {
          await settle(() => applyJsonImport(pending), () => after('importDone', 'importDoneBody', 'success'), () =>
            pushToast(t('importError'), t('importErrorBody'), 'warning'),
          );
        } else if (pending.kind === 'csv') {
          await settle(() => applyCsvImport(pending), () => after('csvDone', 'csvDoneBody', 'success'), () =>
            pushToast(t('csvError'), t('csvApplyError'), 'warning'),
          );
        } else {
          await settle(deleteLocalData, () => after('deleteDone', 'deleteDoneBody', 'warning'), () =>
            pushToast(t('deleteError'), t('deleteErrorBody'), 'warning'),
          );
        }
      },
    };
  });
}

export const useDataCard = createDataCard();
