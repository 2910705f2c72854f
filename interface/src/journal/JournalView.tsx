import { memo, useMemo, useState } from 'react';
import { useLocale } from '../shell/i18n/locale';
import { formatNumber } from '../shell/i18n/numbers';
import { ChartAxes, chartViewBox, spacedIndices, valueLabels } from '../shell/widgets/ChartAxes';
import { useVisibleInterval } from '../shell/timers';
import { pushToast } from '../shell/toasts';
import { ConfirmDialog } from '../shell/widgets/ConfirmDialog';
import {
  CHART_PLOT_HEIGHT, CHART_WIDTH, chartPoints, chartRange, journalAnalytics, journalTotals, sessionFigures, type RaidTrend,
  type SessionComparison,
} from './analytics';
import { shownGameName } from './gameNames';
import { axisTimeLabel, fixed2, formatDate, formatTime, RESULT_LABEL, signed } from './journalFormat';
import { useJournal } from './journalStore';
import { journalText, useCountText, useJournalText, type JournalTextKey } from './journalText';
import { MergeFragmentsDialog, MergeSessionsDialog } from './MergeDialogs';
import { formatDuration, sessionElapsedSec, startQualityOf, type JournalRaid, type JournalSession } from './model';
import { RaidEditDialog } from './RaidEditDialog';
import './journal.css';

/** Raids listed at first in an expanded session; a session may hold a thousand. */
const RAID_PAGE = 50;

type DialogState =
  | { kind: 'edit'; session: JournalSession; raid: JournalRaid }
  | { kind: 'delete'; session: JournalSession; raid: JournalRaid }
  | { kind: 'fragments'; session: JournalSession; raid: JournalRaid }
  | { kind: 'sessions'; session: JournalSession };

function notify(title: JournalTextKey, body: JournalTextKey): void {
  pushToast(journalText(title), journalText(body), 'success');
}

function Figure({ label, value, className }: { label: string; value: string; className?: string }) {
  return (
    <div className={className} data-figure={label}>
      <span className="eyebrow">{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

const SURVIVAL_RANGE = { bottom: 0, top: 100 };

function Series({ values, range, className }: { values: number[]; range: { bottom: number; top: number }; className: string }) {
  const points = chartPoints(values, CHART_WIDTH, range);
  if (points.length === 1 && points[0]) return <circle className={className} cx={points[0].x} cy={points[0].y} r={3} />;
  return <polyline className={className} points={points.map((p) => `${p.x.toFixed(1)},${p.y.toFixed(1)}`).join(' ')} />;
}

function TrendChart({ trend }: { trend: RaidTrend }) {
  const t = useJournalText();
  const count = useCountText();
  const { tag } = useLocale();
  const kd = trend.points.map((p) => p.pmcKd);
  const kdRange = chartRange(kd);
  const n = trend.points.length;
  const label = axisTimeLabel(trend.points[0]?.startedAt ?? '', trend.points.at(-1)?.startedAt ?? '', tag);
  const dates = spacedIndices(n).map((i) => ({
    at: n === 1 ? CHART_WIDTH / 2 : (i / (n - 1)) * CHART_WIDTH,
    text: label(trend.points[i]?.startedAt ?? ''),
  }));
  return (
    <figure className="chart">
      <svg
        className="trend-chart"
        viewBox={chartViewBox(CHART_WIDTH, CHART_PLOT_HEIGHT)}
        role="img"
        aria-label={t('chartLabel')}
        data-testid="trend-chart"
      >
        <line className="grid-line" x1={0} x2={CHART_WIDTH} y1={0} y2={0} />
        <line className="grid-line" x1={0} x2={CHART_WIDTH} y1={CHART_PLOT_HEIGHT / 2} y2={CHART_PLOT_HEIGHT / 2} />
        <ChartAxes
          width={CHART_WIDTH}
          height={CHART_PLOT_HEIGHT}
          left={valueLabels(kdRange.bottom, kdRange.top, CHART_PLOT_HEIGHT, (v) => formatNumber(v, tag, 2))}
          right={valueLabels(0, 100, CHART_PLOT_HEIGHT, (v) => `${formatNumber(v, tag)}%`)}
          bottom={dates}
        />
        <Series className="series-kd" values={kd} range={kdRange} />
        <Series className="series-survival" values={trend.points.map((p) => p.survivalRate)} range={SURVIVAL_RANGE} />
      </svg>
      <figcaption className="chart-legend">
        <span className="kd">PMC K/D</span>
        <span className="survival">{t('chartSurvival')}</span>
        <span className="muted">
          {t('chartCaption')} {count('raids', n)}
        </span>
      </figcaption>
    </figure>
  );
}

// The analytics change only with the journal, not with the clock that ticks while a session runs.
const AnalyticsPanel = memo(function AnalyticsPanel({ trend }: { trend: RaidTrend }) {
  const t = useJournalText();
  const { tag } = useLocale();
  const whole = (value: number) => formatNumber(Math.round(value), tag);
  return (
    <section className="panel journal-card" data-testid="journal-analytics">
      <span className="eyebrow">{t('intelligence')}</span>
      <h2>{t('dynamics')}</h2>
      <div className="analytics-figures">
        <Figure label={t('avgRaid')} value={formatDuration(Math.round(trend.averageRaidSec))} />
        <Figure label={t('averageLife')} value={formatDuration(Math.round(trend.averageLifeSec))} />
        <Figure label={t('productionHour')} value={`₽ ${whole(trend.lootPerHour)}`} />
        <Figure label={t('xpHour')} value={whole(trend.xpPerHour)} />
        <Figure label={t('pmcHour')} value={fixed2(trend.pmcKillsPerHour, tag)} />
        <Figure label={t('bestRaid')} value={`₽ ${whole(trend.bestRaidLoot)}`} />
        <Figure label={t('survivalSeries')} value={`${whole(trend.currentSurvivalStreak)} / ${whole(trend.bestSurvivalStreak)}`} />
        <Figure
          label={t('deathSeries')}
          value={`${whole(trend.currentDeathStreak)} / ${whole(trend.worstDeathStreak)}`}
          className={trend.currentDeathStreak > 0 ? 'negative' : undefined}
        />
      </div>
      <TrendChart trend={trend} />
    </section>
  );
});

const tone = (value: number) => (value >= 0 ? 'positive' : 'negative');

const Insights = memo(function Insights({ trend, comparison }: { trend: RaidTrend; comparison: SessionComparison | null }) {
  const t = useJournalText();
  const count = useCountText();
  const { locale, tag } = useLocale();
  const whole = (value: number) => formatNumber(Math.round(value), tag);
  return (
    <div className="insights">
      <section className="panel journal-card" data-testid="journal-maps">
        <span className="eyebrow">{t('maps')}</span>
        <ul className="insight-list">
          {trend.maps.slice(0, 4).map((map) => (
            <li key={map.map}>
              <strong>{shownGameName(map.map, locale)}</strong> {count('raidsDot', map.raids)} {whole(map.survivalRate)}
              {t('kdPart')}
              {fixed2(map.pmcKd, tag)}
              {t('lootPart')}
              {whole(map.lootPerHour)}
            </li>
          ))}
        </ul>
      </section>
      <section className="panel journal-card">
        <span className="eyebrow">{t('timeOfDay')}</span>
        <ul className="insight-list">
          {trend.timeBuckets.map((bucket) => (
            <li key={bucket.label}>
              <strong>{shownGameName(bucket.label, locale)}</strong> {count('raidsDot', bucket.raids)} {whole(bucket.survivalRate)}
              {t('survivalPart')}
            </li>
          ))}
        </ul>
      </section>
      {comparison && (
        <section className="panel journal-card" data-testid="journal-comparison">
          <span className="eyebrow">{t('toPrevious')}</span>
          <ul className="insight-list">
            <li>
              <strong className={tone(comparison.kdDeltaPrevious)}>{signed(comparison.kdDeltaPrevious, 2, tag)}</strong> PMC K/D ·{' '}
              {t('kdToAverage')} {signed(comparison.kdDeltaAverage, 2, tag)}
            </li>
            <li>
              <strong className={tone(comparison.survivalDeltaPrevious)}>{signed(comparison.survivalDeltaPrevious, 0, tag)}%</strong> ·{' '}
              {t('survivalToAverage')} {signed(comparison.survivalDeltaAverage, 0, tag)}%
            </li>
            <li>
              <strong className={tone(comparison.lootPerHourDeltaPrevious)}>
                ₽ {comparison.lootPerHourDeltaPrevious >= 0 ? '+' : '−'}
                {whole(Math.abs(comparison.lootPerHourDeltaPrevious))}
              </strong>{' '}
              {t('lootHour')}
            </li>
          </ul>
        </section>
      )}
    </div>
  );
});

function profileChange(session: JournalSession, tag: string): string {
  if (startQualityOf(session) === 'unknown' || !session.profileEnd) return '—';
  return signed(session.profileEnd.kd - session.profileStart.kd, 2, tag);
}

function RaidLine({ raid, session, onDialog }: { raid: JournalRaid; session: JournalSession; onDialog(dialog: DialogState): void }) {
  const t = useJournalText();
  const { locale, tag } = useLocale();
  const whole = (value: number) => formatNumber(value, tag);
  return (
    <li className="journal-raid" data-raid-id={raid.id}>
      <span className="raid-map">{shownGameName(raid.map, locale)}</span>
      <span>
        {formatTime(raid.startedAt, tag)} · {formatDuration(raid.durationSec)}
      </span>
      <span className={`result result-${raid.result}`}>{t(RESULT_LABEL[raid.result])}</span>
      <span>
        PMC {whole(raid.pmcKills)} · AI {whole(raid.aiKills)} · {t('xp')} {whole(raid.experience)}
      </span>
      <span>
        ₽ {whole(raid.lootValue)} <span className="tag">{raid.dataQuality}</span>
      </span>
      <span className="raid-actions">
        <button
          type="button"
          className="button small"
          disabled={session.raids.length < 2}
          onClick={() => onDialog({ kind: 'fragments', session, raid })}
        >
          {t('mergeFragment')}
        </button>
        <button type="button" className="button small" onClick={() => onDialog({ kind: 'edit', session, raid })}>
          {t('fixRaid')}
        </button>
        <button type="button" className="button small danger" onClick={() => onDialog({ kind: 'delete', session, raid })}>
          {t('deleteRaid')}
        </button>
      </span>
    </li>
  );
}

function SessionEntry({ session, active, expanded, now, onToggle, onDialog }: {
  session: JournalSession;
  active: boolean;
  expanded: boolean;
  now: number;
  onToggle(): void;
  onDialog(dialog: DialogState): void;
}) {
  const t = useJournalText();
  const { tag } = useLocale();
  const figures = useMemo(() => sessionFigures(session), [session]);
  const [shown, setShown] = useState(RAID_PAGE);
  // Only the listed raids are reversed: a collapsed session of a thousand raids costs nothing.
  const listed = useMemo(() => (expanded ? session.raids.slice(-shown).reverse() : []), [expanded, session.raids, shown]);
  const hidden = session.raids.length - listed.length;
  return (
    <article className="session-entry" data-session-id={session.id}>
      <button type="button" className="session-row" aria-expanded={expanded} onClick={onToggle}>
        <span>
          {active && <small className="session-state active">{t('sessionActive')}</small>}
          <strong>{formatDate(session.startedAt, tag)}</strong> {formatTime(session.startedAt, tag)}
          <small>{formatDuration(sessionElapsedSec(session, now))}</small>
        </span>
        <span>
          <strong>{formatNumber(figures.raids, tag)}</strong>
          <small>{t('raids')}</small>
        </span>
        <span>
          <strong>{fixed2(figures.kd, tag)}</strong>
          <small>PMC K/D</small>
        </span>
        <span>
          <strong>{formatNumber(Math.round(figures.survival), tag)}%</strong>
          <small>{t('survival')}</small>
        </span>
        <span>
          <strong>{profileChange(session, tag)}</strong>
          <small>{t(session.profileEndQuality === 'estimated' ? 'ratingKd' : 'totalKd')}</small>
        </span>
      </button>
      {expanded && (
        <div className="session-raids">
          {session.raids.length === 0 ? (
            <p className="muted">{t('noSessionRaids')}</p>
          ) : (
            <ul className="raid-rows">
              <li className="journal-raid-columns" aria-hidden="true">
                <span>{t('columnMap')}</span>
                <span>{t('columnStart')}</span>
                <span>{t('columnResult')}</span>
                <span>{t('columnKillsXp')}</span>
                <span>{t('columnLootSource')}</span>
              </li>
              {listed.map((raid) => (
                <RaidLine key={raid.id} raid={raid} session={session} onDialog={onDialog} />
              ))}
            </ul>
          )}
          {hidden > 0 && (
            <button type="button" className="button small" onClick={() => setShown(shown + RAID_PAGE)}>
              {t('showMore')} ({formatNumber(hidden, tag)})
            </button>
          )}
          {!active && (
            <div className="card-actions">
              <button type="button" className="button small" onClick={() => onDialog({ kind: 'sessions', session })}>
                {t('mergeWithSession')}
              </button>
            </div>
          )}
        </div>
      )}
    </article>
  );
}

export default function JournalView() {
  const t = useJournalText();
  const { tag } = useLocale();
  const activeSession = useJournal((state) => state.activeSession);
  const history = useJournal((state) => state.history);
  // Kept by the analytics for this journal: displaying the view again recomputes nothing.
  const { sessions, trend, comparison } = journalAnalytics({ activeSession, history });
  const [now, setNow] = useState(() => Date.now());
  useVisibleInterval(() => setNow(Date.now()), 1000, activeSession !== null);
  const totals = useMemo(() => journalTotals(sessions, now), [sessions, now]);
  // undefined: the first session is expanded until the player chooses.
  const [expandedId, setExpandedId] = useState<string | null | undefined>(undefined);
  const expanded = expandedId === undefined ? sessions[0]?.id : expandedId;
  const [dialog, setDialog] = useState<DialogState | null>(null);
  const close = () => setDialog(null);

  if (sessions.length === 0) {
    return (
      <section className="panel journal-card empty-state" data-testid="journal-empty">
        <h2>{t('historyEmpty')}</h2>
        <p className="muted">{t('historyEmptyBody')}</p>
      </section>
    );
  }

  return (
    <div className="journal-view" data-testid="journal-view">
      <div className="totals-strip">
        <Figure className="panel journal-card" label={t('totalSessions')} value={formatNumber(totals.sessions, tag)} />
        <Figure className="panel journal-card" label={t('raids')} value={formatNumber(totals.raids, tag)} />
        <Figure className="panel journal-card" label={t('totalTime')} value={formatDuration(totals.totalTimeSec)} />
        <Figure className="panel journal-card" label="PMC K/D" value={fixed2(totals.pmcKd, tag)} />
      </div>
      {totals.raids > 0 && <AnalyticsPanel trend={trend} />}
      {totals.raids > 0 && <Insights trend={trend} comparison={comparison} />}
      <div className="session-list">
        {sessions.map((session) => (
          <SessionEntry
            key={session.id}
            session={session}
            active={session === activeSession}
            expanded={session.id === expanded}
            now={now}
            onToggle={() => setExpandedId(session.id === expanded ? null : session.id)}
            onDialog={setDialog}
          />
        ))}
      </div>

      {dialog?.kind === 'edit' && (
        <RaidEditDialog
          raid={dialog.raid}
          onClose={close}
          onSave={(raid) => {
            useJournal.getState().updateRaid(dialog.session.id, raid);
            close();
            notify('raidUpdated', 'raidUpdatedBody');
          }}
        />
      )}
      <ConfirmDialog
        open={dialog?.kind === 'delete'}
        title={t('deleteTitle')}
        body={dialog?.kind === 'delete' ? `${dialog.raid.map}${t('deleteBody')}` : ''}
        confirmLabel={t('deleteRaid')}
        onCancel={close}
        onConfirm={() => {
          if (dialog?.kind !== 'delete') return;
          useJournal.getState().removeRaid(dialog.session.id, dialog.raid.id);
          close();
          notify('raidDeleted', 'raidDeletedBody');
        }}
      />
      {dialog?.kind === 'fragments' && (
        <MergeFragmentsDialog
          fragment={dialog.raid}
          session={dialog.session}
          onClose={close}
          onChoose={(primaryId) => {
            useJournal.getState().mergeRaidFragments(dialog.session.id, primaryId, dialog.raid.id);
            close();
            notify('fragmentsMerged', 'fragmentsMergedBody');
          }}
        />
      )}
      {dialog?.kind === 'sessions' && (
        <MergeSessionsDialog
          source={dialog.session}
          history={history}
          onClose={close}
          onChoose={(targetId) => {
            const merged = useJournal.getState().mergeSessions(targetId, dialog.session.id);
            close();
            if (merged) notify('sessionsMerged', 'sessionsMergedBody');
          }}
        />
      )}
    </div>
  );
}
