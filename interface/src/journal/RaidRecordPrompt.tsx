import { useLocale } from '../shell/i18n/locale';
import { pushToast } from '../shell/toasts';
import { shownGameName } from './gameNames';
import { formatTime } from './journalFormat';
import { journalText, useJournalText } from './journalText';
import { formatDuration, type RaidResult } from './model';
import { recordPendingRaid, useRaidRecord } from './raidRecord';
import './journal.css';

const CHOICES: readonly [RaidResult, 'survived' | 'died' | 'passage'][] = [
  ['survived', 'survived'],
  ['killed', 'died'],
  ['run-through', 'passage'],
];

/** Offers to record the raid the game's log has just ended; stays until answered or the next raid. */
export function RaidRecordPrompt() {
  const t = useJournalText();
  const { locale, tag } = useLocale();
  const pending = useRaidRecord((state) => state.pending);
  if (!pending) return null;
  const record = (result: RaidResult) => {
    recordPendingRaid(result);
    pushToast(journalText('recordedTitle'), journalText('recordedBody'), 'success');
  };
  return (
    <section className="raid-record-prompt panel" role="alertdialog" aria-label={t('recordTitle')} data-testid="raid-record-prompt">
      <span className="eyebrow">{t('recordEyebrow')}</span>
      <strong>{t('recordTitle')}</strong>
      <span className="raid-record-facts">
        {shownGameName(pending.map, locale)} · {formatTime(pending.startedAt, tag)} · {formatDuration(pending.durationSec)}
      </span>
      <small className="muted">{t('recordHint')}</small>
      <div className="card-actions">
        {CHOICES.map(([result, label]) => (
          <button key={result} type="button" className="button small" data-result={result} onClick={() => record(result)}>
            {t(label)}
          </button>
        ))}
        <button type="button" className="button small ghost" onClick={() => useRaidRecord.getState().dismiss()}>
          {t('dismiss')}
        </button>
      </div>
    </section>
  );
}
