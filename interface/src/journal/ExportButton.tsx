import { exportOrWarn } from './journalExport';
import { useJournalText } from './journalText';

/** Offered wherever sessions are about to be deleted. */
export function ExportButton() {
  const t = useJournalText();
  return (
    <button type="button" className="button" data-testid="export-data" onClick={exportOrWarn}>
      {t('exportData')}
    </button>
  );
}
