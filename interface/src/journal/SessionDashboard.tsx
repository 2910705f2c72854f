import { useState } from 'react';
import { openScreenRecognition } from '../recognition/screenWindow';
import { localeTag, useLocale } from '../shell/i18n/locale';
import { usePreferences } from '../preferences/preferencesStore';
import { useVisibleInterval } from '../shell/timers';
import { pushToast } from '../shell/toasts';
import { ConfirmDialog } from '../shell/widgets/ConfirmDialog';
import { formatNumber } from '../shell/i18n/numbers';
import { useLoadState } from '../storage/persistedStore';
import { shownGameName, shownMapId } from './gameNames';
import { GameLogNotice } from './GameLogNotice';
import { fixed2, qualityLabel, RESULT_LABEL, signed } from './journalFormat';
import { useJournal } from './journalStore';
import { countText, journalText, useCountText, useJournalText } from './journalText';
import { formatDuration, sessionElapsedSec, summarizeRaids, type JournalSession } from './model';
import { shownSession } from './overlayFeed';
import { ExportButton } from './ExportButton';
import { runningRaidSec, useRunningRaid, type RunningRaid } from './runningRaid';
import { simulateRaid } from './simulatedRaid';
import './journal.css';

const LATEST_RAIDS = 5;

function useNow(ticking: boolean): number {
  const [now, setNow] = useState(() => Date.now());
  useVisibleInterval(() => setNow(Date.now()), 1000, ticking);
  return now;
}

function ProfileCard({ session }: { session: JournalSession | null }) {
  const t = useJournalText();
  const { tag } = useLocale();
  const known = session !== null && session.profileStartQuality !== 'unknown';
  const startKd = known ? session.profileStart.kd : undefined;
  const endKd = session?.profileEnd?.kd;
  const caption = session?.profileEnd ? 'captionEstimated' : known ? 'captionNeedEnd' : 'captionNotEvaluated';
  return (
    <section className="panel journal-card profile-card">
      <span className="eyebrow">{t('pmcProfile')}</span>
      <div className="profile-level">
        <strong>{known ? (session.profileStart.level || '—') : '?'}</strong>
        <small>{known ? `${t('prestige')}${session.profileStart.prestige}` : t('profileNotSet')}</small>
      </div>
      <span className="eyebrow">{t('totalKd')}</span>
      <p className="figure-line">
        {startKd === undefined ? '—' : fixed2(startKd, tag)} → {endKd === undefined ? '—' : fixed2(endKd, tag)}
        {startKd !== undefined && endKd !== undefined && <span className="delta"> {signed(endKd - startKd, 2, tag)}</span>}
      </p>
      <small className="muted">{t(caption)}</small>
      <small className="operator">{t('operator')}</small>
    </section>
  );
}

function Metric({ label, value, detail }: { label: string; value: string; detail: string }) {
  return (
    <section className="panel journal-card metric" data-metric={label}>
      <span className="eyebrow">{label}</span>
      <strong className="metric-value">{value}</strong>
      <small className="muted">{detail}</small>
    </section>
  );
}

function LatestRaids({ session }: { session: JournalSession | null }) {
  const t = useJournalText();
  const journalLoaded = useLoadState(useJournal) === 'loaded';
  const { locale, tag } = useLocale();
  const whole = (value: number) => formatNumber(value, tag);
  const raids = (session?.raids ?? []).slice(-LATEST_RAIDS).reverse();
  return (
    <section className="panel journal-card latest-raids">
      <span className="eyebrow">{t('combatJournal')}</span>
      <h2>{t('latestRaids')}</h2>
      {raids.length === 0 ? (
        <div className="empty-state">
          <strong>{t('emptyTitle')}</strong>
          <span className="muted">{t('emptyBody')}</span>
        </div>
      ) : (
        <ul className="raid-rows">
          <li className="raid-columns" aria-hidden="true">
            <span>{t('columnMap')}</span>
            <span>{t('columnDuration')}</span>
            <span>{t('columnSource')}</span>
            <span>{t('columnResult')}</span>
            <span>{t('columnKills')}</span>
            <span>{t('columnExperience')}</span>
            <span>{t('columnLoot')}</span>
          </li>
          {raids.map((raid) => (
            <li key={raid.id} className="raid-row" data-raid-id={raid.id}>
              <span className="raid-map">{shownGameName(raid.map, locale)}</span>
              <span>{formatDuration(raid.durationSec)}</span>
              <span className="tag">{t(qualityLabel(raid.dataQuality))}</span>
              <span className={`result result-${raid.result}`}>{t(RESULT_LABEL[raid.result])}</span>
              <span>
                {whole(raid.pmcKills)} / {whole(raid.aiKills)}
              </span>
              <span>{whole(raid.experience)}</span>
              <span>₽ {whole(raid.lootValue)}</span>
            </li>
          ))}
        </ul>
      )}
      <div className="card-actions">
        <button type="button" className="button primary" onClick={() => openScreenRecognition('raid')} data-testid="recognize-screen">
          {t('recognize')}
        </button>
        <button type="button" className="button" onClick={simulateRaid} disabled={!journalLoaded}>
          {t('simulate')}
        </button>
      </div>
    </section>
  );
}

function RunningRaidLine({ raid, seconds }: { raid: RunningRaid; seconds: number }) {
  const t = useJournalText();
  const { locale } = useLocale();
  return (
    <div className="running-raid" data-testid="running-raid">
      <span className="eyebrow">
        <span className="live-dot" aria-hidden="true" /> {t('runningEyebrow')}
      </span>
      <strong className="running-raid-map">{shownMapId(raid.mapId, locale)}</strong>
      <strong className="running-raid-time">{formatDuration(seconds)}</strong>
      <small className="muted">{t('runningHint')}</small>
    </div>
  );
}

export default function SessionDashboard() {
  const t = useJournalText();
  const { tag } = useLocale();
  const count = useCountText();
  const activeSession = useJournal((state) => state.activeSession);
  const session = useJournal(shownSession);
  const running = useRunningRaid((state) => state.raid);
  const [confirming, setConfirming] = useState(false);
  // Sessions a finish would remove, measured when the dialog opens.
  const [overLimit, setOverLimit] = useState(0);
  const [resetting, setResetting] = useState(false);
  // Nothing may change the journal before the stored one has loaded.
  const journalLoaded = useLoadState(useJournal) === 'loaded';
  const now = useNow(activeSession !== null || running !== null);
  const summary = summarizeRaids(session?.raids ?? []);
  const elapsed = session ? sessionElapsedSec(session, now) : 0;
  // The running raid counts as raid time from its start, before the player records it.
  const runningSec = runningRaidSec(running, now);
  const raidTimeSec = summary.raidTimeSec + runningSec;
  const effectiveness = elapsed === 0 ? 0 : Math.min(100, Math.round((raidTimeSec / elapsed) * 100));
  const figure = (value: number) => formatNumber(value, tag, 1);
  const whole = (value: number) => formatNumber(value, tag);

  const start = () => {
    useJournal.getState().startSession();
    pushToast(t('startedTitle'), t('startedBody'), 'success');
  };
  const askFinish = () => {
    setOverLimit(useJournal.getState().sessionEndOverLimit());
    setConfirming(true);
  };
  const finish = () => {
    const raids = useJournal.getState().activeSession?.raids ?? [];
    useJournal.getState().endSession(true);
    setConfirming(false);
    pushToast(journalText('savedTitle'), `${countText('savedRaids', raids.length)}${fixed2(summarizeRaids(raids).pmcKd, localeTag(usePreferences.getState().locale))}`, 'success');
  };
  const reset = () => {
    useJournal.getState().clearDemo();
    setResetting(false);
  };
  const { history, encounters } = useJournal.getState();

  return (
    <div className="session-dashboard" data-testid="session-dashboard">
      <header className="panel session-header">
        <span className={activeSession ? 'session-state active' : 'session-state'} data-testid="session-state">
          <span className="live-dot" aria-hidden="true" />
          {t(activeSession ? 'sessionActive' : 'sessionEnded')}
        </span>
        {activeSession ? (
          <button type="button" className="button danger" onClick={askFinish}>
            {t('finish')}
          </button>
        ) : (
          <button type="button" className="button primary" onClick={start} disabled={!journalLoaded}>
            {t('start')}
          </button>
        )}
      </header>

      <GameLogNotice />

      <section className="panel session-clock">
        {running && <RunningRaidLine raid={running} seconds={runningSec} />}
        <span className="eyebrow">{t('sessionTime')}</span>
        <strong className="clock" data-testid="session-time">
          {formatDuration(elapsed)}
        </strong>
        <div className="clock-split">
          <span>
            {t('inRaids')} <strong data-testid="time-in-raids">{formatDuration(raidTimeSec)}</strong>
          </span>
          <span>
            {t('onMenu')} <strong data-testid="time-on-menu">{formatDuration(Math.max(0, elapsed - raidTimeSec))}</strong>
          </span>
        </div>
        <div className="effectiveness-bar" aria-hidden="true">
          <span style={{ width: `${effectiveness}%` }} />
        </div>
        <small className="muted">
          {t('effectiveness')} {effectiveness}%
        </small>
      </section>

      <div className="journal-grid">
        <ProfileCard session={session} />
        <Metric label={t('raids')} value={whole(summary.raids)} detail={count('successful', summary.survived)} />
        <Metric
          label={t('survival')}
          value={summary.raids === 0 ? '—' : `${figure(summary.survivalRate)}%`}
          detail={summary.raids === 0 ? t('noData') : `${whole(summary.survived)}${t('from')}${whole(summary.raids)}`}
        />
        <Metric label={t('pmcKd')} value={figure(summary.pmcKd)} detail={`${count('kills', summary.pmcKills)}${count('deaths', summary.deaths)}`} />
        <Metric label={t('combatKd')} value={figure(summary.combatKd)} detail={count('allKills', summary.pmcKills + summary.aiKills)} />
      </div>

      <div className="journal-grid two">
        <LatestRaids session={session} />
        <div className="journal-stack">
          <section className="panel journal-card">
            <span className="eyebrow">{t('collisions')}</span>
            <dl className="facts">
              <dt>PMC</dt>
              <dd>{whole(summary.pmcKills)}</dd>
              <dt>{t('deaths')}</dt>
              <dd>{whole(summary.deaths)}</dd>
              <dt>{t('aiKilled')}</dt>
              <dd>{whole(summary.aiKills)}</dd>
              <dt>{t('experience')}</dt>
              <dd>{whole(summary.experience)}</dd>
            </dl>
          </section>
          <section className="panel journal-card">
            <span className="eyebrow">{t('mining')}</span>
            <strong className="metric-value" data-testid="session-loot">
              ₽ {whole(summary.lootValue)}
            </strong>
            <small className="muted">{t('confirmedRating')}</small>
          </section>
        </div>
      </div>

      <footer className="session-footer">
        <small className="muted">{t('footer')}</small>
        <button type="button" className="button small" onClick={() => setResetting(true)} disabled={!journalLoaded}>
          {t('reset')}
        </button>
      </footer>

      <ConfirmDialog
        open={resetting}
        title={t('resetTitle')}
        body={
          <div className="dialog-notes">
            <p>
              {t('resetSessions')}
              {history.length + (activeSession ? 1 : 0)}
              {t('resetEncounters')}
              {encounters.length}
              {t('resetTail')}
            </p>
            <ExportButton />
          </div>
        }
        confirmLabel={t('resetConfirm')}
        onConfirm={reset}
        onCancel={() => setResetting(false)}
      />

      <ConfirmDialog
        open={confirming}
        title={t('finishTitle')}
        body={
          <div className="dialog-notes">
            <p>
              {(activeSession?.raids.length ?? 0) === 0
                ? t('finishBodyEmpty')
                : `${t('finishBodyPrefix')}${count('raidsToSave', activeSession?.raids.length ?? 0)}`}
            </p>
            {overLimit > 0 && (
              <>
                <p className="warning-text" role="alert">
                  {t('finishDropsPrefix')}
                  {overLimit}
                  {t('finishDropsSuffix')}
                </p>
                <ExportButton />
              </>
            )}
          </div>
        }
        confirmLabel={t(overLimit > 0 ? 'finishAndRemove' : 'finishConfirm')}
        tone={overLimit > 0 ? 'danger' : 'default'}
        onConfirm={finish}
        onCancel={() => setConfirming(false)}
      />
    </div>
  );
}
