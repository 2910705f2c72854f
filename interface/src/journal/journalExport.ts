// The export offered before sessions are deleted; a failure is shown, never swallowed.

import { errorText } from '../shell/diagnostics';
import { pushToast } from '../shell/toasts';
import { downloadExport } from '../storage/dataExport';
import { journalText } from './journalText';

export function exportOrWarn(): void {
  downloadExport().catch((error: unknown) => pushToast(journalText('exportFailed'), errorText(error), 'warning'));
}
