import { Suspense, useEffect, useRef } from 'react';
import type { Locale } from '../preferences/preferences';
import { usePreference, usePreferences } from '../preferences/preferencesStore';
import { CompactOverlay } from '../journal/CompactOverlay';
import { prepareJournalViewWhenIdle } from '../journal/journalPreparation';
import { RaidRecordPrompt } from '../journal/RaidRecordPrompt';
import { writeOverlaySettings } from '../overlay/overlaySettings';
import { OVERLAY_LOCALE_KEY } from '../overlay/overlayText';
import PlayersView from '../journal/PlayersView';
import SessionDashboard from '../journal/SessionDashboard';
import { openScreenRecognition, useScreenWindow } from '../recognition/screenWindow';
import { PRODUCT_VERSION } from './config';
import { useFrameEffects } from './frameEffects';
import { useHealth } from './health';
import { useLocale } from './i18n/locale';
import type { ShellWord } from './i18n/shellWords';
import { useNavigation, VIEW_IDS, type ViewId } from './navigation';
import { Onboarding } from './Onboarding';
import { splitView, type SplitView } from './splitView';
import { CloseDialog } from '../sync/CloseDialog';
import { SyncStatusButton } from '../sync/SyncStatusButton';
import { useSyncSchedule } from '../sync/syncStatus';

const journalView = splitView(() => import('../journal/JournalView'));

const SPLIT_VIEWS: Record<Exclude<ViewId, 'session' | 'players'>, SplitView> = {
  journal: journalView,
  loot: splitView(() => import('../accounting/LootView')),
  knowledge: splitView(() => import('../knowledge/KnowledgeView')),
  operations: splitView(() => import('../operations/OperationsCenter')),
  meta: splitView(() => import('../market/MarketView')),
  settings: splitView(() => import('../settings/SettingsView')),
};

const recognitionPanel = splitView(() => import('../recognition/RecognitionPanel'));

/** The screen recognition window, loaded on its first opening. */
function RecognitionHost() {
  const open = useScreenWindow((state) => state.open);
  if (!open) return null;
  return (
    <Suspense fallback={null}>
      <recognitionPanel.View />
    </Suspense>
  );
}

const VIEW_ICONS: Record<ViewId, string> = {
  session: '◉', journal: '▤', loot: '◫', players: '◍', knowledge: '◈', operations: '⊕', meta: '◬', settings: '⚙',
};

const LANGUAGES: readonly [Locale, string][] = [['ru', 'RU'], ['en', 'EN-US'], ['zh', '简体中文']];
const DATA_LANGUAGES: readonly [Locale, string][] = [['en', 'DATA EN'], ['ru', 'DATA RU'], ['zh', '数据 中文']];

function ViewSkeleton() {
  const { t } = useLocale();
  return (
    <div className="view-skeleton" role="status" aria-label={t('loading')}>
      <div className="skeleton-block" />
      <div className="skeleton-block" />
      <div className="skeleton-block" />
    </div>
  );
}

function ActiveView({ view }: { view: ViewId }) {
  if (view === 'session') return <SessionDashboard />;
  if (view === 'players') return <PlayersView />;
  const split = SPLIT_VIEWS[view];
  return (
    <Suspense fallback={<ViewSkeleton />}>
      <split.View />
    </Suspense>
  );
}

function HealthIndicator() {
  const { t } = useLocale();
  const state = useHealth((health) => health.state);
  const label: ShellWord = state === 'ready' ? 'healthReady' : state === 'checking' ? 'healthChecking' : 'healthDegraded';
  return (
    <div className={`health-indicator state-${state}`} role="status" data-testid="health-indicator">
      <span className="live-dot" aria-hidden="true" />
      <span className="health-text">
        <strong>{t(label)}</strong>
        <small>{t(state === 'ready' ? 'healthCaptionReady' : 'healthCaptionOther')}</small>
      </span>
    </div>
  );
}

function Segmented({ label, options, value, onChange }: {
  label: string;
  options: readonly [Locale, string][];
  value: Locale;
  onChange(value: Locale): void;
}) {
  return (
    <div className="segmented" role="group" aria-label={label}>
      {options.map(([id, text]) => (
        <button key={id} type="button" aria-pressed={value === id} onClick={() => onChange(id)}>
          {text}
        </button>
      ))}
    </div>
  );
}

export function Frame() {
  useFrameEffects();
  useSyncSchedule();
  const { locale, t, setLocale } = useLocale();
  const gameDataLocale = usePreference('gameDataLocale');
  const view = useNavigation((state) => state.view);
  const show = useNavigation((state) => state.show);
  const viewArea = useRef<HTMLElement>(null);
  const shownView = useRef(view);
  // Every view opens at its top, not at the offset the previous one was scrolled to.
  useEffect(() => {
    if (shownView.current === view) return;
    shownView.current = view;
    if (viewArea.current) viewArea.current.scrollTop = 0;
  }, [view]);
  const compact = window.location.hash === '#overlay-compact';
  useEffect(() => (compact ? undefined : prepareJournalViewWhenIdle(journalView.load)), [compact]);
  // The overlay page reads no stores: it follows the interface language through this entry.
  useEffect(() => localStorage.setItem(OVERLAY_LOCALE_KEY, locale), [locale]);
  const resourceMode = usePreference('resourceMode');
  useEffect(() => writeOverlaySettings({ gameDataLocale, resourceMode }), [gameDataLocale, resourceMode]);

  if (compact) return <CompactOverlay />;

  return (
    <div className="app-frame">
      <a className="skip-link" href="#main-content">
        {t('skipToContent')}
      </a>
      <aside className="sidebar">
        <div className="brand">
          <span className="brand-mark">NOX</span>
          <span className="brand-name">Kestrel Raidmate</span>
        </div>
        <nav aria-label={t('navigation')}>
          <ul>
            {VIEW_IDS.map((id) => (
              <li key={id}>
                <button
                  type="button"
                  className="nav-button"
                  aria-current={view === id ? 'page' : undefined}
                  data-view={id}
                  onClick={() => show(id)}
                >
                  <span className="nav-icon" aria-hidden="true">
                    {VIEW_ICONS[id]}
                  </span>
                  {t(id)}
                </button>
              </li>
            ))}
          </ul>
        </nav>
        <div className="sidebar-foot">
          <HealthIndicator />
          <span className="build-label">NOX // BUILD {PRODUCT_VERSION} LUX</span>
        </div>
      </aside>
      <div className="workspace">
        <header className="header">
          <div className="header-title">
            <span className="eyebrow">{t('operationalBrief')}</span>
            <h1>{t(view === 'operations' ? 'operationsTitle' : view)}</h1>
          </div>
          <div className="header-controls">
            <button type="button" className="button small" data-testid="open-recognition" onClick={() => openScreenRecognition()}>
              <span aria-hidden="true">◎</span> {t('recognizeScreen')}
            </button>
            <SyncStatusButton />
            <Segmented label={t('interfaceLanguage')} options={LANGUAGES} value={locale} onChange={setLocale} />
            <Segmented
              label={t('gameDataLanguage')}
              options={DATA_LANGUAGES}
              value={gameDataLocale}
              onChange={(next) => usePreferences.getState().update({ gameDataLocale: next })}
            />
          </div>
        </header>
        <main ref={viewArea} id="main-content" className="view-area" tabIndex={-1} data-active-view={view}>
          <ActiveView view={view} />
        </main>
      </div>
      <RaidRecordPrompt />
      <RecognitionHost />
      <Onboarding />
      <CloseDialog />
    </div>
  );
}
