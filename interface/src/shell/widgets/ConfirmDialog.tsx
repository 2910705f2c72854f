import { useId, type ReactNode } from 'react';
import { useLocale } from '../i18n/locale';
import { useDialogFocus } from './useDialogFocus';

export interface ConfirmDialogProps {
  open: boolean;
  title: string;
  body: ReactNode;
  confirmLabel: string;
  cancelLabel?: string;
  tone?: 'danger' | 'default';
  onConfirm(): void;
  onCancel(): void;
  onDismiss?: () => void;
}

export function ConfirmDialog({
  open, title, body, confirmLabel, cancelLabel, tone = 'danger', onConfirm, onCancel, onDismiss = onCancel,
}: ConfirmDialogProps) {
  const { t } = useLocale();
  const ref = useDialogFocus(open, onDismiss);
  const titleId = useId();
  if (!open) return null;
  return (
    <div className="modal-backdrop">
      <div ref={ref} className="modal confirm-dialog" role="alertdialog" aria-modal="true" aria-labelledby={titleId} tabIndex={-1}>
        <div className="modal-head">
          <span className="eyebrow">{t('confirmationRequired')}</span>
          <button type="button" className="icon-button" aria-label={t('close')} onClick={onDismiss}>
            ×
          </button>
        </div>
        <h2 id={titleId}>{title}</h2>
        <div className="modal-body">{body}</div>
        <div className="modal-actions">
          <button type="button" className="button" data-autofocus onClick={onCancel}>
            {cancelLabel ?? t('cancel')}
          </button>
          <button type="button" className={tone === 'danger' ? 'button danger' : 'button primary'} onClick={onConfirm}>
            {confirmLabel}
          </button>
        </div>
      </div>
    </div>
  );
}
