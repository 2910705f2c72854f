import { useRef, type ChangeEvent } from 'react';
import { ConfirmDialog } from '../shell/widgets/ConfirmDialog';
import { dataTransferText, fill } from '../storage/dataTransferText';
import { Card } from './Card';
import { useDataCard, type PendingAction } from './dataCard';

function confirmation(pending: PendingAction, t: ReturnType<typeof dataTransferText.useText>) {
  if (pending.kind === 'json') {
    const { routes, ...counts } = pending.preview;
    return {
      title: t('importTitle'),
      body: (
        <>
          <p data-testid="import-preview">{fill(t('importBody'), counts)}</p>
          {routes && <p>{fill(t('importRoutes'), routes)}</p>}
        </>
      ),
      confirmLabel: t('importConfirm'),
    };
  }
  if (pending.kind === 'csv') {
    return {
      title: t('csvTitle'),
      body: <p data-testid="import-preview">{fill(t('csvBody'), { ...pending.preview })}</p>,
      confirmLabel: t('csvConfirm'),
    };
  }
  return { title: t('deleteTitle'), body: <p>{t('deleteBody')}</p>, confirmLabel: t('deleteConfirm') };
}

/** Takes the chosen file and clears the chooser, so the same file can be chosen again. */
const chosen = (take: (file: File) => Promise<void>) => (event: ChangeEvent<HTMLInputElement>) => {
  const file = event.target.files?.[0];
  event.target.value = '';
  if (file) void take(file);
};

export function DataCard() {
  const t = dataTransferText.useText();
  const { pending, busy, exportJson, importJson, exportCsv, importCsv, supportBundle, askDelete, confirm, cancel } = useDataCard();
  const jsonFile = useRef<HTMLInputElement>(null);
  const csvFile = useRef<HTMLInputElement>(null);
  const dialog = pending && confirmation(pending, t);
  return (
    <Card eyebrow={t('eyebrow')} title={t('title')} wide>
      <p className="muted">{t('text')}</p>
      <div className="card-actions" data-testid="data-card" aria-busy={busy}>
        <button type="button" className="button" data-action="json-export" onClick={() => void exportJson()}>
          {t('jsonExport')}
        </button>
        <button type="button" className="button" data-action="json-import" disabled={busy} onClick={() => jsonFile.current?.click()}>
          {t('jsonImport')}
        </button>
        <button type="button" className="button" data-action="csv-export" onClick={() => void exportCsv()}>
          {t('csvExport')}
        </button>
        <button type="button" className="button" data-action="csv-import" disabled={busy} onClick={() => csvFile.current?.click()}>
          {t('csvImport')}
        </button>
        <button type="button" className="button" data-action="support-bundle" onClick={supportBundle}>
          {t('supportBundle')}
        </button>
        <button type="button" className="button danger" data-action="delete-data" disabled={busy} onClick={askDelete}>
          {t('deleteData')}
        </button>
        <input ref={jsonFile} type="file" hidden accept="application/json,.json" data-file="json" onChange={chosen(importJson)} />
        <input ref={csvFile} type="file" hidden accept="text/csv,.csv" data-file="csv" onChange={chosen(importCsv)} />
      </div>
      {busy && <p className="status-line busy">{t('busy')}</p>}
      {dialog && (
        <ConfirmDialog
          open
          title={dialog.title}
          body={dialog.body}
          confirmLabel={dialog.confirmLabel}
          tone={pending.kind === 'delete' ? 'danger' : 'default'}
          onConfirm={() => void confirm()}
          onCancel={cancel}
        />
      )}
    </Card>
  );
}
