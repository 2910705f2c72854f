import { useLocale } from '../shell/i18n/locale';
import { formatDate, formatTime } from './journalFormat';
import { JournalDialog } from './JournalDialog';
import { useJournalText } from './journalText';
import type { JournalRaid, JournalSession } from './model';

/** Chooses the primary raid into which the fragment is merged. */
export function MergeFragmentsDialog({ fragment, session, onChoose, onClose }: {
  fragment: JournalRaid;
  session: JournalSession;
  onChoose(primaryId: string): void;
  onClose(): void;
}) {
  const t = useJournalText();
  const { tag } = useLocale();
  const candidates = session.raids.filter((raid) => raid.id !== fragment.id);
  return (
    <JournalDialog eyebrow={t('fragmentsEyebrow')} title={t('fragmentsTitle')} onClose={onClose}>
      <p className="modal-body">{t('fragmentsText')}</p>
      <ul className="candidate-list">
        {candidates.map((raid) => (
          <li key={raid.id}>
            <button type="button" className="button" data-raid-id={raid.id} onClick={() => onChoose(raid.id)}>
              {raid.map} {formatTime(raid.startedAt, tag)}
              {t('pmcPart')}
              {raid.pmcKills}
              {t('aiPart')}
              {raid.aiKills}
            </button>
          </li>
        ))}
      </ul>
      <div className="modal-actions">
        <button type="button" className="button" onClick={onClose}>
          {t('cancel')}
        </button>
      </div>
    </JournalDialog>
  );
}

/** Chooses the finished session into which the source session is merged. */
export function MergeSessionsDialog({ source, history, onChoose, onClose }: {
  source: JournalSession;
  history: readonly JournalSession[];
  onChoose(targetId: string): void;
  onClose(): void;
}) {
  const t = useJournalText();
  const { tag } = useLocale();
  const candidates = history.filter((session) => session.id !== source.id);
  return (
    <JournalDialog eyebrow={t('sessionsEyebrow')} title={t('sessionsTitle')} onClose={onClose}>
      <p className="modal-body">
        {t('sessionsText')} {source.raids.length} {t('sessionsTextTail')}
      </p>
      {candidates.length === 0 ? (
        <p className="muted">{t('noOtherSessions')}</p>
      ) : (
        <ul className="candidate-list">
          {candidates.map((session) => (
            <li key={session.id}>
              <button type="button" className="button" data-session-id={session.id} onClick={() => onChoose(session.id)}>
                {formatDate(session.startedAt, tag)} {formatTime(session.startedAt, tag)} · {session.raids.length} {t('raidsWord')}
              </button>
            </li>
          ))}
        </ul>
      )}
      <div className="modal-actions">
        <button type="button" className="button" onClick={onClose}>
          {t('cancel')}
        </button>
      </div>
    </JournalDialog>
  );
}
