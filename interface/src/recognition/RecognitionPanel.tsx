// The screen recognition window: a modal over any view that turns a game screen into a draft the
// player reviews before it is saved.

import { useEffect, useId, useRef } from 'react';
import { useLoot } from '../accounting/lootStore';
import { useJournal } from '../journal/journalStore';
import { useModeProfile } from '../preferences/preferencesStore';
import { nox } from '../shell/bridge';
import { pushToast } from '../shell/toasts';
import { useDialogFocus } from '../shell/widgets/useDialogFocus';
import { useLoadState } from '../storage/persistedStore';
import { BackpackReviewPanel } from './BackpackReviewPanel';
import { EncounterReview, RaidReview } from './DraftReviews';
import { useScreenRecognition } from './screenRecognition';
import { screenText, useScreenText, type ScreenMessage } from './screenText';
import { SCREEN_TABS, useScreenWindow, type ScreenTab } from './screenWindow';
import './recognition.css';

const TAB_TEXT: Record<ScreenTab, ScreenMessage> = { raid: 'tabRaid', dogtag: 'tabDogtag', death: 'tabDeath', inventory: 'tabInventory' };
const HINT_TEXT: Record<ScreenTab, ScreenMessage> = { raid: 'hintRaid', dogtag: 'hintDogtag', death: 'hintDeath', inventory: 'hintInventory' };
const SAVED_TEXT: Record<'raid' | 'encounter' | 'backpack', [ScreenMessage, ScreenMessage]> = {
  raid: ['raidSavedTitle', 'raidSavedBody'],
  encounter: ['encounterSavedTitle', 'encounterSavedBody'],
  backpack: ['itemsSavedTitle', 'itemsSavedBody'],
};
const PICTURE_TYPES = 'image/png,image/jpeg,image/webp,image/bmp,.png,.jpg,.jpeg,.webp,.bmp';

function Sources({ busy }: { busy: boolean }) {
  const t = useScreenText();
  const { recognize, abort } = useScreenRecognition.getState();
  const progress = useScreenRecognition((state) => state.progress);
  const file = useRef<HTMLInputElement>(null);
  const canCapture = typeof nox()?.ocr?.captureLatest === 'function';
  return (
    <div className="screen-sources">
      <div className="card-actions">
        <button type="button" className="button primary" disabled={busy || !canCapture} onClick={() => void recognize({ kind: 'capture' })}>
          {t('capture')}
        </button>
        <button type="button" className="button" disabled={busy} onClick={() => file.current?.click()}>
          {t('pickFile')}
        </button>
        <input
          ref={file}
          type="file"
          hidden
          accept={PICTURE_TYPES}
          data-testid="screen-file"
          onChange={(event) => {
            const picked = event.target.files?.[0];
            event.target.value = '';
            if (picked) void recognize({ kind: 'file', file: picked });
          }}
        />
      </div>
      {!canCapture && <small className="muted">{t('standaloneNote')}</small>}
      {busy && (
        <div className="screen-progress" role="status">
          <span>
            {t('recognizing')} {progress}%
          </span>
          <progress max={100} value={progress} />
          <button type="button" className="button small" onClick={abort}>
            {t('abort')}
          </button>
        </div>
      )}
    </div>
  );
}

export default function RecognitionPanel() {
  const t = useScreenText();
  const titleId = useId();
  const { initialTab, closeWindow } = useScreenWindow.getState();
  const state = useScreenRecognition();
  const inventoryCv = useModeProfile().inventoryCv;
  const journalLoaded = useLoadState(useJournal) === 'loaded';
  const lootLoaded = useLoadState(useLoot) === 'loaded';

  useEffect(() => useScreenRecognition.getState().setTab(initialTab), [initialTab]);
  // Recognition turned off by the performance mode closes the backpack tab.
  useEffect(() => {
    if (!inventoryCv && state.tab === 'inventory') state.setTab('raid');
  }, [inventoryCv, state]);

  const close = () => {
    useScreenRecognition.getState().close();
    closeWindow();
  };
  const saved = (kind: keyof typeof SAVED_TEXT) => () => {
    const [title, body] = SAVED_TEXT[kind];
    pushToast(screenText(title), screenText(body), 'success');
    close();
  };
  const ref = useDialogFocus(true, close);
  const draftShown = state.raid || state.encounter || state.backpack;

  return (
    <div className="modal-backdrop">
      <div
        ref={ref}
        className="modal recognition-panel"
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-busy={state.busy}
        tabIndex={-1}
        data-testid="recognition-panel"
      >
        <div className="modal-head">
          <span className="eyebrow">{t('eyebrow')}</span>
          <button type="button" className="icon-button" aria-label={t('close')} onClick={close}>
            ×
          </button>
        </div>
        <h2 id={titleId}>{t('title')}</h2>
        <div className="screen-tabs" role="tablist">
          {SCREEN_TABS.map((tab) => (
            <button
              key={tab}
              type="button"
              role="tab"
              data-tab={tab}
              aria-selected={state.tab === tab}
              disabled={tab === 'inventory' && !inventoryCv}
              onClick={() => state.setTab(tab)}
            >
              {t(TAB_TEXT[tab])}
            </button>
          ))}
        </div>
        <div className="screen-body" role="tabpanel">
          {!draftShown && (
            <>
              <p className="muted">{t(HINT_TEXT[state.tab])}</p>
              <Sources busy={state.busy} />
              {(state.tab === 'dogtag' || state.tab === 'death') && !state.busy && (
                <button type="button" className="button small" onClick={state.enterManually}>
                  {t('enterManually')}
                </button>
              )}
            </>
          )}
          {state.error && (
            <div className="data-banner tone-partial screen-error" role="alert">
              <div className="data-banner-text">
                <strong>{state.error.key ? t(state.error.key) : state.error.message}</strong>
              </div>
              <button type="button" className="button small" onClick={state.clear}>
                {t('repeat')}
              </button>
            </div>
          )}
          {state.raid && <RaidReview draft={state.raid.draft} canSave={journalLoaded} onSaved={saved('raid')} />}
          {state.encounter && <EncounterReview draft={state.encounter.draft} canSave={journalLoaded} onSaved={saved('encounter')} />}
          {state.backpack && (
            <BackpackReviewPanel review={state.backpack.review} busy={state.busy} canSave={lootLoaded} onSaved={saved('backpack')} />
          )}
          {state.backpack && state.busy && (
            <div className="screen-progress" role="status">
              <progress max={100} value={state.progress} />
            </div>
          )}
        </div>
      </div>
    </div>
  );
}
