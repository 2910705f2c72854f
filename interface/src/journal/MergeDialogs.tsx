import type { ReactNode } from 'react';
import { useLocale } from '../shell/i18n/locale';
import { shownGameName } from './gameNames';
import { formatDate, formatTime } from './journalFormat';
import { JournalDialog } from './JournalDialog';
import { useCountText, useJournalText } from './journalText';
import type { JournalRaid, JournalSession } from './model';

interface Choice {
  id: string;
  label: ReactNode;
}

/** A correction dialog that asks for one entry of a list; the first one has the focus. */
function ChoiceDialog({ eyebrow, title, text, choices, empty, kind, onChoose, onClose }: {
  eyebrow: string;
  title: string;
  text: ReactNode;
  choices: readonly Choice[];
  empty?: string;
  kind: 'raid' | 'session';
  onChoose(id: string): void;
  onClose(): void;
}) {
  const t = useJournalText();
  return (
    <JournalDialog eyebrow={eyebrow} title={title} onClose={onClose}>
      <p className="modal-body">{text}</p>
      {choices.length === 0 && empty ? (
        <p className="muted">{empty}</p>
      ) : (
        <ul className="candidate-list">
          {choices.map((choice, index) => (
            <li key={choice.id}>
              <button
                type="button"
                className="button"
                data-choice={kind}
                data-id={choice.id}
                data-autofocus={index === 0 || undefined}
                onClick={() => onChoose(choice.id)}
              >
                {choice.label}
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

/** Chooses the primary raid into which the fragment is merged. */
export function MergeFragmentsDialog({ fragment, session, onChoose, onClose }: {
  fragment: JournalRaid;
  session: JournalSession;
  onChoose(primaryId: string): void;
  onClose(): void;
}) {
  const t = useJournalText();
  const { locale, tag } = useLocale();
  const choices = session.raids
    .filter((raid) => raid.id !== fragment.id)
    .map((raid) => ({
      id: raid.id,
      label: `${shownGameName(raid.map, locale)} ${formatTime(raid.startedAt, tag)}${t('pmcPart')}${raid.pmcKills}${t('aiPart')}${raid.aiKills}`,
    }));
  return (
    <ChoiceDialog
      eyebrow={t('fragmentsEyebrow')}
      title={t('fragmentsTitle')}
      text={t('fragmentsText')}
      choices={choices}
      kind="raid"
      onChoose={onChoose}
      onClose={onClose}
    />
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
  const count = useCountText();
  const { tag } = useLocale();
  const choices = history
    .filter((session) => session.id !== source.id)
    .map((session) => ({
      id: session.id,
      label: `${formatDate(session.startedAt, tag)} ${formatTime(session.startedAt, tag)} · ${count('raids', session.raids.length)}`,
    }));
  return (
    <ChoiceDialog
      eyebrow={t('sessionsEyebrow')}
      title={t('sessionsTitle')}
      text={`${t('sessionsText')} ${source.raids.length} ${t('sessionsTextTail')}`}
      choices={choices}
      empty={t('noOtherSessions')}
      kind="session"
      onChoose={onChoose}
      onClose={onClose}
    />
  );
}
