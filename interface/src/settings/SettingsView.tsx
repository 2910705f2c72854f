import { useEffect, useRef, useState } from 'react';
import { HOTKEY_ACTIONS, modeProfile, RESOURCE_MODES, type HotkeyAction, type ResourceMode } from '../preferences/preferences';
import { usePreference, usePreferences } from '../preferences/preferencesStore';
import { useCatalogSize } from '../recognition/catalogSize';
import { learnedMatchCount, readScanRecords, summarizeScans } from '../recognition/diagnostics';
import { nox } from '../shell/bridge';
import { useHealth } from '../shell/health';
import { msg, useLocale } from '../shell/i18n/locale';
import type { MessageKey } from '../shell/i18n/messages';
import { ONBOARDING_KEY } from '../shell/Onboarding';
import { pushToast } from '../shell/toasts';
import { ConfirmDialog } from '../shell/widgets/ConfirmDialog';
import { DataStateBanner } from '../shell/widgets/DataStateBanner';
import { Card } from './Card';
import { DataCard } from './DataCard';
import { canSignIn, canSignUp, useAccountCard } from './accountCard';
import { SyncHistory } from '../sync/SyncHistory';
import { gameLogStatusLine, useGameLogCard } from './gameLog';
import { hotkeyLabel, resetHotkeys, toggleOverlay, useHotkeyRecording } from './hotkeys';
import './settings.css';

function Switch({ label, hint, checked, disabled = false, onChange }: {
  label: string;
  hint?: string;
  checked: boolean;
  disabled?: boolean;
  onChange(checked: boolean): void;
}) {
  return (
    <label className={disabled ? 'switch disabled' : 'switch'}>
      <input type="checkbox" role="switch" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span className="switch-track" aria-hidden="true" />
      <span className="switch-text">
        <span>{label}</span>
        {hint && <small>{hint}</small>}
      </span>
    </label>
  );
}

function DiagnosticsCard() {
  const health = useHealth();
  return (
    <Card eyebrow={msg('diagnostics.eyebrow')} title={msg('diagnostics.title')}>
      {health.state === 'ready' && (
        <dl className="facts">
          <dt>{msg('diagnostics.connected')}</dt>
          <dd>
            {msg('diagnostics.fallback')}: {msg(health.fallback ? 'diagnostics.fallbackOn' : 'diagnostics.fallbackOff')}
          </dd>
          <dt>{msg('diagnostics.quests')}</dt>
          <dd>{health.quests}</dd>
        </dl>
      )}
      {health.state === 'degraded' && (
        <p className="status-line">
          <strong>{msg('diagnostics.local')}</strong> · {msg('diagnostics.localDetail')}
        </p>
      )}
      {health.state === 'checking' && <p className="status-line busy">{msg('diagnostics.checking')}</p>}
      <div className="card-actions">
        <button
          type="button"
          className="button"
          onClick={() => {
            localStorage.removeItem(ONBOARDING_KEY);
            pushToast(msg('diagnostics.onboardingRestored'), msg('diagnostics.onboardingRestoredDetail'), 'info');
          }}
        >
          {msg('diagnostics.repeatOnboarding')}
        </button>
      </div>
    </Card>
  );
}

function RecognitionCard() {
  const [summary] = useState(() => summarizeScans(readScanRecords(localStorage)));
  const [learned] = useState(() => learnedMatchCount(localStorage));
  const catalogSize = useCatalogSize();
  return (
    <Card eyebrow={msg('ocr.eyebrow')} title={msg('ocr.title')}>
      <p className="status-line">
        {summary.scans
          ? `${summary.scans} ${msg('ocr.scans')} ${summary.averageMs} ${msg('ocr.ms')} ${summary.matchRate}${msg('ocr.learned')} ${learned}`
          : `${msg('ocr.noScans')} ${catalogSize ?? '—'} ${msg('ocr.catalogItems')} ${learned}`}
      </p>
      <p className="status-line muted">
        {summary.last
          ? `${msg('ocr.latest')} ${summary.last.catalogSize} ${msg('ocr.items')} ${summary.last.unknown} ${msg('ocr.unknown')}`
          : msg('ocr.waiting')}
      </p>
    </Card>
  );
}

const MODE_TEXT: Record<ResourceMode, [MessageKey, MessageKey]> = {
  full: ['resource.full', 'resource.fullSummary'],
  optimized: ['resource.optimized', 'resource.optimizedSummary'],
  lite: ['resource.lite', 'resource.liteSummary'],
};

function ResourceCard() {
  const mode = usePreference('resourceMode');
  return (
    <Card eyebrow={msg('resource.eyebrow')} title={msg('resource.title')} wide>
      <div className="mode-grid">
        {RESOURCE_MODES.map((id) => (
          <button
            key={id}
            type="button"
            className="mode-button"
            aria-pressed={mode === id}
            data-motion-budget={modeProfile(id).animationBudget}
            onClick={() => usePreferences.getState().update({ resourceMode: id })}
          >
            <span className="mode-name">
              {msg(MODE_TEXT[id][0])}
              {id === 'optimized' && <span className="tag">{msg('resource.recommended')}</span>}
            </span>
            <small>{msg(MODE_TEXT[id][1])}</small>
          </button>
        ))}
      </div>
      <dl className="facts">
        <dt>{msg('resource.always')}</dt>
        <dd>{msg('resource.alwaysList')}</dd>
        <dt>{msg('resource.severe')}</dt>
        <dd>{msg('resource.severeDetail')}</dd>
      </dl>
    </Card>
  );
}

function CalmCard() {
  const prefs = usePreferences();
  const [confirming, setConfirming] = useState(false);
  return (
    <Card eyebrow={msg('calm.eyebrow')} title={msg('calm.title')}>
      <Switch label={msg('calm.quiet')} hint={msg('calm.quietHint')} checked={prefs.quietMode} onChange={(v) => prefs.update({ quietMode: v })} />
      <Switch
        label={msg('calm.success')}
        checked={prefs.successNotifications}
        disabled={prefs.quietMode}
        onChange={(v) => prefs.update({ successNotifications: v })}
      />
      <Switch
        label={msg('calm.info')}
        checked={prefs.infoNotifications}
        disabled={prefs.quietMode}
        onChange={(v) => prefs.update({ infoNotifications: v })}
      />
      <Switch label={msg('calm.compact')} checked={prefs.compactToasts} onChange={(v) => prefs.update({ compactToasts: v })} />
      <div className="card-actions">
        <button type="button" className="button" onClick={() => setConfirming(true)}>
          {msg('calm.reset')}
        </button>
      </div>
      <ConfirmDialog
        open={confirming}
        title={msg('calm.resetTitle')}
        body={msg('calm.resetBody')}
        confirmLabel={msg('calm.resetConfirm')}
        onConfirm={() => {
          prefs.reset();
          setConfirming(false);
        }}
        onCancel={() => setConfirming(false)}
      />
    </Card>
  );
}

function HotkeyField({ action, shortcut }: { action: HotkeyAction; shortcut: string }) {
  const recording = useHotkeyRecording((state) => state.recording === action);
  const field = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (recording) field.current?.focus();
  }, [recording]);
  const { start, stop, keyDown } = useHotkeyRecording.getState();
  return (
    <div className="field hotkey-field">
      <label htmlFor={`hotkey-${action}`}>{hotkeyLabel(action)}</label>
      <div className="hotkey-input">
        <input
          id={`hotkey-${action}`}
          ref={field}
          type="text"
          readOnly
          value={recording ? msg('hotkeys.recording') : shortcut}
          data-action={action}
          data-recording={recording || undefined}
          onKeyDown={(e) => keyDown(action, e) && e.preventDefault()}
          onBlur={() => recording && stop()}
        />
        <button
          type="button"
          className="button small"
          data-record={action}
          // Pressing the button would blur the field first and end the recording it toggles.
          onMouseDown={(e) => recording && e.preventDefault()}
          onClick={() => (recording ? stop() : start(action))}
        >
          {msg(recording ? 'hotkeys.recordCancel' : 'hotkeys.record')}
        </button>
      </div>
    </div>
  );
}

function HotkeysCard() {
  const hotkeys = usePreference('hotkeys');
  const desktop = Boolean(nox()?.runtime?.toggleOverlay);
  return (
    <Card eyebrow={msg('hotkeys.eyebrow')} title={msg('hotkeys.title')} wide>
      <p className="muted">{msg('hotkeys.text')}</p>
      <p className="muted">{msg('hotkeys.recordHint')}</p>
      {HOTKEY_ACTIONS.map((action) => (
        <HotkeyField key={action} action={action} shortcut={hotkeys[action]} />
      ))}
      <div className="card-actions">
        <button type="button" className="button" onClick={() => void toggleOverlay()}>
          {msg('hotkeys.toggle')}
        </button>
        <button type="button" className="button" data-hotkeys-reset onClick={() => void resetHotkeys()}>
          {msg('hotkeys.reset')}
        </button>
        {!desktop && <span className="muted">{msg('hotkeys.desktopOnly')}</span>}
      </div>
    </Card>
  );
}

function AccountCard() {
  const { status, account, email, password, displayName, busy, setField, signIn, signUp, signOut } = useAccountCard();

  useEffect(() => {
    void useAccountCard.getState().load();
  }, []);

  return (
    <Card eyebrow={msg('account.eyebrow')} title={msg('account.title')}>
      <p className="muted">{msg('account.text')}</p>
      {status === 'desktopOnly' && <p className="status-line muted">{msg('account.desktopOnly')}</p>}
      {status === 'loading' && <p className="status-line" aria-busy="true">{msg('account.loading')}</p>}
      {status === 'signedIn' && account && (
        <>
          <p className="status-line" data-account-state>
            {msg('account.connectedLabel')}: <strong>{account.displayName}</strong>
          </p>
          <p className="muted">{account.email}</p>
          {!account.emailVerified && <p className="status-line muted">{msg('account.verifyHint')}</p>}
          <SyncHistory />
          <div className="card-actions">
            <button type="button" className="button" disabled={busy} onClick={() => void signOut()}>
              {msg('account.signOut')}
            </button>
          </div>
        </>
      )}
      {status === 'signedOut' && (
        <form onSubmit={(e) => (e.preventDefault(), void signIn())}>
          <label className="field">
            <span>{msg('account.email')}</span>
            <input type="email" autoComplete="username" value={email} spellCheck={false} onChange={(e) => setField('email', e.target.value)} />
          </label>
          <label className="field">
            <span>{msg('account.password')}</span>
            <input type="password" autoComplete="current-password" value={password} onChange={(e) => setField('password', e.target.value)} />
          </label>
          <label className="field">
            <span>{msg('account.displayName')}</span>
            <input type="text" autoComplete="nickname" value={displayName} onChange={(e) => setField('displayName', e.target.value)} />
          </label>
          <div className="card-actions">
            <button type="submit" className="button primary" disabled={busy || !canSignIn(email, password)}>
              {msg('account.signIn')}
            </button>
            <button type="button" className="button" disabled={busy || !canSignUp(email, password, displayName)} onClick={() => void signUp()}>
              {msg('account.signUp')}
            </button>
          </div>
        </form>
      )}
    </Card>
  );
}

function GameLogCard() {
  const available = Boolean(nox()?.runtime?.gameLogStatus);
  const { field, status, busy, setField, check, save } = useGameLogCard();

  useEffect(() => {
    if (available) void useGameLogCard.getState().check();
  }, [available]);

  return (
    <Card eyebrow={msg('gameLog.eyebrow')} title={msg('gameLog.title')} wide>
      <p className="muted">{msg('gameLog.text')}</p>
      {available ? (
        <>
          <label className="field">
            <span>{msg('gameLog.field')}</span>
            <input type="text" value={field} spellCheck={false} onChange={(e) => setField(e.target.value)} />
          </label>
          <p className="status-line" aria-live="polite" aria-busy={busy}>
            {gameLogStatusLine(status, { files: msg('gameLog.files'), unavailable: msg('gameLog.unavailable') })}
          </p>
          <div className="card-actions">
            <button type="button" className="button primary" disabled={busy || field.trim() === ''} onClick={() => void save(field)}>
              {msg('gameLog.save')}
            </button>
            <button type="button" className="button" disabled={busy} onClick={() => void check()}>
              {msg('gameLog.check')}
            </button>
            <button type="button" className="button" disabled={busy} onClick={() => void save(null)}>
              {msg('gameLog.auto')}
            </button>
          </div>
        </>
      ) : (
        <p className="status-line muted">{msg('gameLog.desktopOnly')}</p>
      )}
    </Card>
  );
}

function ConsentCard() {
  const consent = usePreference('analyticsConsent');
  const update = usePreferences((state) => state.update);
  return (
    <Card eyebrow={msg('consent.eyebrow')} title={msg('consent.title')}>
      <p className="muted">{msg('consent.text')}</p>
      <div className="card-actions">
        <button type="button" className="button" aria-pressed={consent === 'granted'} onClick={() => update({ analyticsConsent: 'granted' })}>
          {msg('consent.allow')}
        </button>
        <button type="button" className="button" aria-pressed={consent === 'denied'} onClick={() => update({ analyticsConsent: 'denied' })}>
          {msg('consent.deny')}
        </button>
      </div>
      <p className="status-line">
        {msg('consent.current')}
        <strong>{msg(`consent.${consent}`)}</strong>
      </p>
    </Card>
  );
}

export default function SettingsView() {
  useLocale();
  const degraded = useHealth((health) => health.state === 'degraded');
  return (
    <div className="settings-view">
      {degraded && <DataStateBanner tone="offline" title={msg('settings.offlineTitle')} detail={msg('settings.offlineDetail')} />}
      <div className="card-grid">
        <DiagnosticsCard />
        <RecognitionCard />
        <ResourceCard />
        <CalmCard />
        <AccountCard />
        <HotkeysCard />
        <GameLogCard />
        <ConsentCard />
        <DataCard />
      </div>
    </div>
  );
}
