import { useEffect } from 'react';
import { closeOverlay, connectOverlay, hasCore, scanBurst } from './overlayChannel';
import { dashboardFigures, useOverlay, WAITING_TEXT, type OverlayMode } from './overlayState';

const HINT = 'F8 — скрыть · Ctrl+Shift+Y — сканировать';

function Toolbar({ mode }: { mode: OverlayMode }) {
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
        <span>TACTICAL OVERLAY</span>
      </div>
      <nav className="overlay-modes">
        <button type="button" aria-pressed={mode === 'inventory'} onClick={chooseInventory}>
          ЛУТ
        </button>
        <button type="button" aria-pressed={mode === 'map'} onClick={() => setMode('map')}>
          КАРТА
        </button>
      </nav>
      <p className="overlay-hint">{scanned ? `Кадров получено: ${scanned}` : HINT}</p>
      <button type="button" className="overlay-scan" onClick={scanBurst} disabled={!hasCore()}>
        СКАН
      </button>
      <button type="button" className="overlay-close" aria-label="Закрыть" onClick={closeOverlay}>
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
  const snapshot = useOverlay((s) => s.snapshot);
  if (!snapshot) {
    return (
      <section className="overlay-dashboard panel" data-mode="dashboard">
        <p className="overlay-state">{WAITING_TEXT}</p>
      </section>
    );
  }
  const figures = dashboardFigures(snapshot);
  return (
    <section className="overlay-dashboard panel" data-mode="dashboard">
      <p className={figures.active ? 'overlay-state active' : 'overlay-state'}>{figures.state}</p>
      <Figure label="СЕССИЯ" value={figures.session} />
      <Figure label="РЕЙДЫ" value={figures.raids} />
      <Figure label="ВЫЖИВАЕМОСТЬ" value={figures.survival} />
      <Figure label="PMC K/D" value={figures.kd} />
      <Figure label="ЛУТ" value={figures.loot} />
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
      {mode === 'inventory' && <EmptyMode mode="inventory" text="Анализ лута появится здесь после сканирования." />}
      {mode === 'map' && <EmptyMode mode="map" text="Окно карты появится здесь." />}
    </div>
  );
}
