import { useState } from 'react';
import { usePoll, useVisibleInterval } from '../shell/timers';
import { useLocale } from '../shell/i18n/locale';
import { formatNumber } from '../shell/i18n/numbers';
import { useJournal } from './journalStore';
import { useJournalText } from './journalText';
import { formatDuration } from './model';
import { overlaySnapshot } from './overlayFeed';
import './journal.css';

const RELOAD_MS = 5000;

/** The main page opened with "#overlay-compact": the session clock and two figures, nothing else. */
export function CompactOverlay() {
  const t = useJournalText();
  const { tag } = useLocale();
  const [now, setNow] = useState(() => Date.now());
  const journal = useJournal();
  // This page writes nothing; it follows the journal the main window keeps.
  usePoll(() => useJournal.persist.rehydrate(), RELOAD_MS);
  useVisibleInterval(() => setNow(Date.now()), 1000, journal.activeSession !== null);
  const snapshot = overlaySnapshot(journal, now);
  return (
    <main className="compact-panel" data-testid="compact-overlay">
      <span className="brand-mark">NOX</span>
      <span className="compact-figure">
        <small>{t('compactSession')}</small>
        <strong>{formatDuration(snapshot.elapsedSec)}</strong>
      </span>
      <span className="compact-figure">
        <small>PMC K/D</small>
        <strong>{formatNumber(snapshot.pmcKd, tag, 1)}</strong>
      </span>
      <span className="compact-figure">
        <small>{t('compactLoot')}</small>
        <strong>₽ {formatNumber(snapshot.lootValue, tag)}</strong>
      </span>
    </main>
  );
}
