import { useGameLogCard } from '../settings/gameLog';
import { nox } from '../shell/bridge';
import { useNavigation } from '../shell/navigation';
import { usePoll } from '../shell/timers';
import { useCountText, useJournalText } from './journalText';

// The folder may be set in settings or the game installed meanwhile.
const STATUS_POLL_MS = 10_000;

/** Whether the game's logs were found, and where; without them, where to set their folder. */
export function GameLogNotice() {
  const t = useJournalText();
  const count = useCountText();
  const available = Boolean(nox()?.runtime?.gameLogStatus);
  const status = useGameLogCard((state) => state.status);
  const check = useGameLogCard((state) => state.check);
  usePoll(check, STATUS_POLL_MS, available);
  if (!available || !status) return null;
  const found = status.directories.length > 0;
  return (
    <section className={`panel journal-card game-log-notice ${found ? 'found' : 'missing'}`} data-testid="game-log-notice">
      <span className="eyebrow">{t('logsEyebrow')}</span>
      <strong>{t(found ? 'logsFound' : 'logsMissing')}</strong>
      {found ? (
        <>
          {status.directories.map((directory) => (
            <code key={directory} className="game-log-folder">
              {directory}
            </code>
          ))}
          <small className="muted">
            {count('logFiles', status.files)} · {t('logsFoundBody')}
          </small>
        </>
      ) : (
        <>
          <small className="muted">{t('logsMissingBody')}</small>
          <div className="card-actions">
            <button type="button" className="button small" onClick={() => useNavigation.getState().show('settings')}>
              {t('logsOpenSettings')}
            </button>
          </div>
        </>
      )}
    </section>
  );
}
