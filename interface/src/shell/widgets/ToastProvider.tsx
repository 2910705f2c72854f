import { useEffect, type ReactNode } from 'react';
import { modeProfile } from '../../preferences/preferences';
import { usePreference } from '../../preferences/preferencesStore';
import { useLocale } from '../i18n/locale';
import { useToasts } from '../toasts';

const DOCUMENT_ATTRIBUTES = ['data-distraction', 'data-resources', 'data-motion'] as const;

/** Shows the toast rail and keeps the document attributes the style sheet reacts to. */
export function ToastProvider({ children }: { children: ReactNode }) {
  const { t } = useLocale();
  const quietMode = usePreference('quietMode');
  const compactToasts = usePreference('compactToasts');
  const resourceMode = usePreference('resourceMode');
  const toasts = useToasts((state) => state.toasts);
  const dismiss = useToasts((state) => state.dismiss);

  useEffect(() => {
    const root = document.documentElement;
    root.setAttribute('data-distraction', quietMode ? 'minimal' : 'standard');
    root.setAttribute('data-resources', resourceMode);
    root.setAttribute('data-motion', modeProfile(resourceMode).animationBudget);
  }, [quietMode, resourceMode]);
  useEffect(() => () => DOCUMENT_ATTRIBUTES.forEach((name) => document.documentElement.removeAttribute(name)), []);

  return (
    <>
      {children}
      <section className={`toast-rail${compactToasts || quietMode ? ' compact' : ''}`} aria-label={t('notifications')}>
        {toasts.map((toast) => (
          <div key={toast.id} className={`toast tone-${toast.tone}`} role={toast.tone === 'warning' ? 'alert' : 'status'}>
            <div className="toast-text">
              <strong>{toast.title}</strong>
              {toast.message && <span>{toast.message}</span>}
            </div>
            {toast.action && (
              <button
                type="button"
                className="button small"
                onClick={() => {
                  toast.action?.run();
                  dismiss(toast.id);
                }}
              >
                {toast.action.label}
              </button>
            )}
            <button type="button" className="icon-button" aria-label={t('closeNotification')} onClick={() => dismiss(toast.id)}>
              ×
            </button>
          </div>
        ))}
      </section>
    </>
  );
}
