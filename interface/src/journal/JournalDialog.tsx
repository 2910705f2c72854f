import { useId, type ReactNode } from 'react';
import { useDialogFocus } from '../shell/widgets/useDialogFocus';
import { useJournalText } from './journalText';

/** The frame of the journal's correction dialogs: modal, focus kept inside, Escape closes. */
export function JournalDialog({ eyebrow, title, onClose, closeOnBackdrop = false, children }: {
  eyebrow: string;
  title: string;
  onClose(): void;
  closeOnBackdrop?: boolean;
  children: ReactNode;
}) {
  const t = useJournalText();
  const ref = useDialogFocus(true, onClose);
  const titleId = useId();
  return (
    <div
      className="modal-backdrop"
      onMouseDown={closeOnBackdrop ? (event) => event.target === event.currentTarget && onClose() : undefined}
    >
      <div ref={ref} className="modal journal-dialog" role="dialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1}>
        <div className="modal-head">
          <span className="eyebrow">{eyebrow}</span>
          <button type="button" className="icon-button" aria-label={t('close')} onClick={onClose}>
            ×
          </button>
        </div>
        <h2 id={titleId}>{title}</h2>
        {children}
      </div>
    </div>
  );
}
