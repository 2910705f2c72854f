import { useMemo, useState } from 'react';
import { openScreenRecognition } from '../recognition/screenWindow';
import { errorToBanner } from '../shell/bannerText';
import { useLocale } from '../shell/i18n/locale';
import { formatFixed } from '../shell/i18n/numbers';
import { useVisibleInterval } from '../shell/timers';
import { ConfirmDialog } from '../shell/widgets/ConfirmDialog';
import { DataStateBanner } from '../shell/widgets/DataStateBanner';
import { useLoadState } from '../storage/persistedStore';
import { buildDossiers, isDangerous, profileFreshness, type PlayerDossier, type ProfileAge } from './dossiers';
import { useDossierText, type DossierText } from './dossierText';
import { signed } from './journalFormat';
import { useJournal } from './journalStore';
import { usePlayerProfile, type ProfileState } from './playerProfile';
import './dossier.css';

type Lookup = (key: DossierText) => string;

function ageLabel(age: ProfileAge, t: Lookup): string {
  if (age.kind === 'unknown') return t('ageUnknown');
  if (age.kind === 'just-now') return t('ageJustNow');
  return `${age.value}${t(age.kind === 'minutes' ? 'ageMinutes' : 'ageHours')}`;
}

/** "13.05 18:40": two-digit day and month, hours and minutes. */
function lastContact(iso: string): string {
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return '—';
  const two = (n: number) => String(n).padStart(2, '0');
  return `${two(at.getDate())}.${two(at.getMonth() + 1)} ${two(at.getHours())}:${two(at.getMinutes())}`;
}

const figure = (value: number | null | undefined, digits: number, tag: string, suffix = '') =>
  typeof value === 'number' && Number.isFinite(value) ? `${formatFixed(value, tag, digits)}${suffix}` : '—';
const change = (value: number | null | undefined, digits: number, tag: string) =>
  typeof value === 'number' && Number.isFinite(value) ? (value > 0 ? signed(value, digits, tag) : formatFixed(value, tag, digits)) : '—';

function ProfileBlock({ state, retry, now }: { state: ProfileState; retry(): void; now: number }) {
  const t = useDossierText();
  const { tag } = useLocale();
  if (state.notFound) {
    return <DataStateBanner compact tone="partial" title={t('notFoundTitle')} detail={t('notFoundBody')} onAction={retry} />;
  }
  if (state.error) return <DataStateBanner compact {...errorToBanner(state.error, t('bannerSubject'))} onAction={retry} />;
  const { profile, history } = state;
  if (!profile) return null;
  const freshness = profileFreshness(profile, now);
  const delta = history?.latest_delta;
  return (
    <div className="dossier-profile" data-testid="dossier-profile">
      <dl className="dossier-figures">
        <div>
          <dd>{figure(profile.kd, 2, tag)}</dd>
          <dt>{t('kd')}</dt>
        </div>
        <div>
          <dd>{figure(profile.survival_rate, 1, tag, '%')}</dd>
          <dt>{t('survival')}</dt>
        </div>
        <div>
          <dd>{figure(profile.hours, 0, tag)}</dd>
          <dt>{t('hours')}</dt>
        </div>
        <div>
          <dd>{figure(profile.raids, 0, tag)}</dd>
          <dt>{t('raids')}</dt>
        </div>
      </dl>
      {history && (
        <small className="dossier-delta" data-testid="dossier-delta">
          {t('deltaKd')}
          {change(delta?.kd, 2, tag)} · {t('deltaSurvival')}
          {change(delta?.survival_rate, 1, tag)} · {t('deltaRaids')}
          {change(delta?.raids, 0, tag)} · {history.snapshots?.length ?? 0}
          {t('snapshots')}
        </small>
      )}
      <small className="muted">
        {t('source')} {profile.source ?? '—'} · {ageLabel(freshness.age, t)} {t('beta')}
      </small>
      {freshness.stale && <DataStateBanner compact tone="stale" title={t('staleTitle')} detail={t('staleBody')} onAction={retry} />}
    </div>
  );
}

function DossierCard({ dossier, now, onDelete }: { dossier: PlayerDossier; now: number; onDelete(nickname: string): void }) {
  const t = useDossierText();
  const [profile, fetchProfile] = usePlayerProfile();
  const fetchThis = () => fetchProfile(dossier.nickname);
  const dangerous = isDangerous(dossier);
  return (
    <article className={dangerous ? 'panel dossier-card dangerous' : 'panel dossier-card'} data-nickname={dossier.nickname}>
      <header className="dossier-head">
        <span className={`faction-mark faction-${dossier.faction.toLowerCase()}`}>{dossier.faction === 'UNKNOWN' ? '?' : dossier.faction}</span>
        <strong className="dossier-nickname" data-player-data>
          {dossier.nickname}
        </strong>
        <small className="muted">
          {t('level')}
          {dossier.level ?? '—'} {t('prestige')}
          {dossier.prestige ?? '—'}
        </small>
        {dangerous && <span className="tag danger-tag">{t('dangerous')}</span>}
      </header>
      <dl className="dossier-counts">
        <div>
          <dd>{dossier.encounters}</dd>
          <dt>{t('meetings')}</dt>
        </div>
        <div>
          <dd>{dossier.eliminated}</dd>
          <dt>{t('killed')}</dt>
        </div>
        <div>
          <dd>{dossier.deaths}</dd>
          <dt>{t('killedYou')}</dt>
        </div>
      </dl>
      <ProfileBlock state={profile} retry={fetchThis} now={now} />
      {!profile.profile && !profile.error && !profile.notFound && (
        <button type="button" className="button small" disabled={profile.loading} onClick={fetchThis}>
          {t(profile.loading ? 'loading' : 'addProfile')}
        </button>
      )}
      <footer className="dossier-foot">
        <small className="muted">
          {t('lastContact')} {lastContact(dossier.lastSeenAt)}
        </small>
        <button type="button" className="icon-button" aria-label={`${t('deleteLabel')}${dossier.nickname}`} onClick={() => onDelete(dossier.nickname)}>
          ×
        </button>
      </footer>
    </article>
  );
}

function useMinuteClock(): number {
  const [now, setNow] = useState(() => Date.now());
  useVisibleInterval(() => setNow(Date.now()), 60_000, true);
  return now;
}

export default function PlayersView() {
  const t = useDossierText();
  const { tag } = useLocale();
  const encounters = useJournal((state) => state.encounters);
  const loaded = useLoadState(useJournal) === 'loaded';
  const dossiers = useMemo(() => buildDossiers(encounters, tag), [encounters, tag]);
  const [deleting, setDeleting] = useState<string | null>(null);
  const now = useMinuteClock();

  return (
    <div className="players-view" data-testid="players-view">
      {dossiers.length === 0 ? (
        <section className="panel empty-state dossier-empty">
          <strong>{t('emptyTitle')}</strong>
          <span className="muted">{t('emptyBody')}</span>
          <button type="button" className="button primary" onClick={() => openScreenRecognition('dogtag')}>
            {t('recognize')}
          </button>
        </section>
      ) : (
        <div className="dossier-grid">
          {dossiers.map((dossier) => (
            <DossierCard key={dossier.nickname.toLocaleLowerCase(tag)} dossier={dossier} now={now} onDelete={setDeleting} />
          ))}
        </div>
      )}
      <ConfirmDialog
        open={deleting !== null}
        title={t('deleteTitle')}
        body={
          <p>
            <strong>{deleting}</strong>
            {t('deleteBody')}
          </p>
        }
        confirmLabel={t('deleteConfirm')}
        onConfirm={() => {
          if (deleting !== null && loaded) useJournal.getState().removeDossier(deleting);
          setDeleting(null);
        }}
        onCancel={() => setDeleting(null)}
      />
    </div>
  );
}
