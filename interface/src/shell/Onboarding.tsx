import { useState } from 'react';
import { useLocale } from './i18n/locale';
import type { ShellWord } from './i18n/shellWords';
import { useDialogFocus } from './widgets/useDialogFocus';

export const ONBOARDING_KEY = 'nox-onboarding-v1';

const STEPS: readonly { icon: string; title: ShellWord; body: ShellWord }[] = [
  { icon: '◈', title: 'onboardingStep1Title', body: 'onboardingStep1Body' },
  { icon: '◎', title: 'onboardingStep2Title', body: 'onboardingStep2Body' },
  { icon: '▣', title: 'onboardingStep3Title', body: 'onboardingStep3Body' },
];

export function Onboarding() {
  const { t } = useLocale();
  const [open, setOpen] = useState(() => localStorage.getItem(ONBOARDING_KEY) !== 'done');
  const [step, setStep] = useState(0);
  const finish = () => {
    localStorage.setItem(ONBOARDING_KEY, 'done');
    setOpen(false);
  };
  const ref = useDialogFocus(open, finish);
  const current = STEPS[step];
  if (!open || !current) return null;
  const last = step === STEPS.length - 1;
  return (
    <div className="modal-backdrop">
      <div ref={ref} className="modal onboarding" role="dialog" aria-modal="true" aria-label={t('onboardingLabel')} tabIndex={-1}>
        <div className="modal-head">
          <span className="eyebrow">
            {t('onboardingLabel')} · {step + 1}/{STEPS.length}
          </span>
          <button type="button" className="icon-button" aria-label={t('close')} onClick={finish}>
            ×
          </button>
        </div>
        <div className="onboarding-icon" aria-hidden="true">
          {current.icon}
        </div>
        <h2>{t(current.title)}</h2>
        <p className="modal-body">{t(current.body)}</p>
        <div className="modal-actions spread">
          <span className="step-dots" aria-hidden="true">
            {STEPS.map((item, index) => (
              <span key={item.title} className={index <= step ? 'dot reached' : 'dot'} />
            ))}
          </span>
          <button type="button" className="button primary" data-autofocus onClick={() => (last ? finish() : setStep(step + 1))}>
            {last ? t('startWorking') : t('continue')}
          </button>
        </div>
      </div>
    </div>
  );
}
