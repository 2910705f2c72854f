import { useEffect } from 'react';
import { closeOverlay, connectOverlay, hasCore, scanBurst } from './overlayChannel';
import { dashboardFigures, useOverlay, type OverlayMode } from './overlayState';
import { overlayTextFor, useOverlayLocale } from './overlayText';

function useOverlayText() {
  return overlayTextFor(useOverlayLocale());
}

function Toolbar({ mode }: { mode: OverlayMode }) {
  const t = useOverlayText();
  const scanned = useOverlay((s) => s.scannedFrames);
  const setMode = useOverlay((s) => s.setMode);
  const chooseInventory = () => {
    // Until an analysis is drawn, the loot view needs a scan first.
    if (hasCore()) scanBurst();
    else setMode('inventory');
  };
  return (
    <header className="overlay-toolbar panel">
      <div className="overlay-brand">
        <strong>NOX</strong>
        <span>{t('brand')}</span>
      </div>
      <nav className="overlay-modes">
        <button type="button" aria-pressed={mode === 'inventory'} onClick={chooseInventory}>
          {t('loot')}
        </button>
        <button type="button" aria-pressed={mode === 'map'} onClick={() => setMode('map')}>
          {t('map')}
        </button>
      </nav>
      <p className="overlay-hint">{scanned ? `${t('framesReceived')}${scanned}` : t('hint')}</p>
      <button type="button" className="overlay-scan" onClick={scanBurst} disabled={!hasCore()}>
        {t('scan')}
      </button>
      <button type="button" className="overlay-close" aria-label={t('close')} onClick={closeOverlay}>
        ×
      </button>
    </header>
  );
}

function Figure({ label, value }: { label: string; value: string }) {
  return (
    <div className="overlay-figure">
      <span>{label}</span>
      <strong>{value}</strong>
    </div>
  );
}

function Dashboard() {
  const locale = useOverlayLocale();
  const t = overlayTextFor(locale);
  const snapshot = useOverlay((s) => s.snapshot);
  if (!snapshot) {
    return (
      <section className="overlay-dashboard panel" data-mode="dashboard">
        <p className="overlay-state">{t('waiting')}</p>
      </section>
    );
  }
  const figures = dashboardFigures(snapshot, locale);
  return (
    <section className="overlay-dashboard panel" data-mode="dashboard">
      <p className={figures.active ? 'overlay-state active' : 'overlay-state'}>{figures.state}</p>
      <Figure label={t('session')} value={figures.session} />
      <Figure label={t('raids')} value={figures.raids} />
      <Figure label={t('survival')} value={figures.survival} />
      <Figure label="PMC K/D" value={figures.kd} />
      <Figure label={t('loot')} value={figures.loot} />
    </section>
  );
}

function EmptyMode({ mode, text }: { mode: OverlayMode; text: string }) {
  return (
    <section className="overlay-empty panel" data-mode={mode}>
      <p>{text}</p>
    </section>
  );
}

export function OverlayApp() {
  const t = useOverlayText();
  const mode = useOverlay((s) => s.mode);

  useEffect(() => connectOverlay(), []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => e.key === 'Escape' && closeOverlay();
    const noMenu = (e: MouseEvent) => e.preventDefault();
    window.addEventListener('keydown', onKey);
    window.addEventListener('contextmenu', noMenu);
    return () => {
      window.removeEventListener('keydown', onKey);
      window.removeEventListener('contextmenu', noMenu);
    };
  }, []);

  return (
    <div className={`overlay-root mode-${mode}`}>
      <Toolbar mode={mode} />
      {mode === 'dashboard' && <Dashboard />}
      {mode === 'inventory' && <EmptyMode mode="inventory" text={t('lootEmpty')} />}
      {mode === 'map' && <EmptyMode mode="map" text={t('mapEmpty')} />}
    </div>
  );
}
