import { useEffect, useRef } from 'react';
import { reportDrawnArea } from './drawnArea';
import { closeOverlay, connectOverlay, hasCore, scanBurst } from './overlayChannel';
import { LootLayer } from './LootLayer';
import { MapWindow } from './MapWindow';
import { connectSquadLayer } from './squadLayer';
import { useLoot } from './lootState';
import { dashboardFigures, useOverlay, type OverlayMode } from './overlayState';
import { overlayTextFor, useOverlayLocale, type OverlayTextKey } from './overlayText';

function useOverlayText() {
  return overlayTextFor(useOverlayLocale());
}

/** The toolbar's hint, or the last scan's summary once there is one. */
function useHint(t: (key: OverlayTextKey) => string): string {
  const phase = useLoot((s) => s.phase);
  const analysis = useLoot((s) => s.analysis);
  if (phase === 'failed') return t('scanFailed');
  if (!analysis) return t('hint');
  return `${analysis.matched}${t('summaryItems')}${analysis.emptyCells.length}${t('summaryFree')}`;
}

function Toolbar({ mode }: { mode: OverlayMode }) {
  const t = useOverlayText();
  const hint = useHint(t);
  const drawn = useLoot((s) => s.analysis !== null);
  const setMode = useOverlay((s) => s.setMode);
  const chooseInventory = () => {
    // Until an analysis is drawn, the loot view needs a scan first.
    if (hasCore() && !drawn) scanBurst();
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
      <p className="overlay-hint">{hint}</p>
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

export function OverlayApp() {
  const locale = useOverlayLocale();
  const mode = useOverlay((s) => s.mode);
  const hoverOnly = useLoot((s) => s.analysis !== null);

  const root = useRef<HTMLDivElement>(null);
  useEffect(() => connectOverlay(), []);
  useEffect(() => connectSquadLayer(), []);
  useEffect(() => (root.current ? reportDrawnArea(root.current) : undefined), []);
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
    <div ref={root} className={`overlay-root mode-${mode}${hoverOnly ? ' hover-only' : ''}`}>
      <Toolbar mode={mode} />
      {mode === 'dashboard' && <Dashboard />}
      {mode === 'inventory' && <LootLayer locale={locale} />}
      {mode === 'map' && <MapWindow locale={locale} />}
    </div>
  );
}
