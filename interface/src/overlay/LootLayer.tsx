import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { Locale } from '../preferences/preferences';
import { api } from '../shell/apiClient';
import { getIpc } from '../shell/ipc';
import { followPointer, initialHover, type HoverState } from './hoverPin';
import { createItemContextLoader, usageLines, type UsageLines } from './itemContext';
import type { AnalysedItem, PercentBox } from './lootAnalysis';
import { chooseCandidate } from './lootScanPage';
import { useLoot } from './lootState';
import { readOverlaySettings } from './overlaySettings';
import { overlayTextFor, type OverlayTextKey } from './overlayText';
import { priceText, tooltipContent } from './tooltipContent';
import { placeProgressBox, placeTooltip, type Point, type Rect } from './tooltipPlacement';

const HOVER_POLL_MS = 33;
const contexts = createItemContextLoader(api);

const percentStyle = (box: PercentBox) => ({ left: `${box.left}%`, top: `${box.top}%`, width: `${box.width}%`, height: `${box.height}%` });

const page = () => ({ width: window.innerWidth, height: window.innerHeight });

function boxAt(items: readonly AnalysedItem[], point: Point): string | null {
  const { width, height } = page();
  const x = (point.x / width) * 100;
  const y = (point.y / height) * 100;
  return items.find(({ box }) => x >= box.left && x < box.left + box.width && y >= box.top && y < box.top + box.height)?.id ?? null;
}

/** The pointer over the page: polled from the core (the window lets clicks through, so it gets no mouse events), else from mouse moves. */
function usePointer(active: boolean): Point | null {
  const [point, setPoint] = useState<Point | null>(null);
  useEffect(() => {
    const onMove = (e: MouseEvent) => setPoint({ x: e.clientX, y: e.clientY });
    window.addEventListener('mousemove', onMove);
    const ipc = getIpc();
    let pending = false;
    const timer = active && ipc
      ? window.setInterval(() => {
          if (pending) return;
          pending = true;
          ipc
            .invoke('desktop_overlay_cursor_position', {})
            .then((value) => {
              const p = value as Partial<Point> | null;
              // A new point every poll, even a still one: resting is measured on the polls.
              if (typeof p?.x === 'number' && typeof p.y === 'number') setPoint({ x: p.x, y: p.y });
            })
            .catch(() => undefined)
            .finally(() => {
              pending = false;
            });
        }, HOVER_POLL_MS)
      : undefined;
    return () => {
      window.removeEventListener('mousemove', onMove);
      if (timer !== undefined) window.clearInterval(timer);
    };
  }, [active]);
  return point;
}

function ProgressBox({ point, locale }: { point: Point | null; locale: Locale }) {
  const t = overlayTextFor(locale);
  const step = useLoot((s) => s.step);
  const ref = useRef<HTMLDivElement>(null);
  const [position, setPosition] = useState<Point>({ x: 10, y: 80 });
  useLayoutEffect(() => {
    const size = { width: ref.current?.offsetWidth ?? 0, height: ref.current?.offsetHeight ?? 0 };
    const at = point ?? { x: page().width / 2, y: page().height / 2 };
    setPosition(placeProgressBox(at, size, page()));
  }, [point, step]);
  const label = !step || step.step === 'frame' ? t('readingFrame') : step.step === 'catalog' ? `${t('catalog')} ${step.percent}%` : t('findingGrid');
  return (
    <div ref={ref} className="loot-progress panel" style={{ left: position.x, top: position.y }}>
      <strong>{t('analysing')}</strong>
      <span>{label}</span>
    </div>
  );
}

function Tooltip({ entry, locale, pinned, at, onSize }: { entry: AnalysedItem; locale: Locale; pinned: boolean; at: Point; onSize(rect: Rect): void }) {
  const t = overlayTextFor(locale);
  const updatedAt = useLoot((s) => s.catalogUpdatedAt);
  const content = tooltipContent(entry, locale, updatedAt);
  const ref = useRef<HTMLDivElement>(null);
  const [found, setFound] = useState<{ itemId: string; lines: UsageLines } | null>(null);
  const [position, setPosition] = useState<Point>(at);
  const itemId = entry.best?.itemId;
  const usage = found && found.itemId === itemId ? found.lines : null;
  useEffect(() => {
    if (!itemId) return;
    let live = true;
    void contexts.load(itemId, readOverlaySettings().gameDataLocale).then((answer) => {
      if (live) setFound({ itemId, lines: usageLines(answer, locale) });
    });
    return () => {
      live = false;
    };
  }, [itemId, locale]);
  useLayoutEffect(() => {
    if (pinned) return;
    const size = { width: ref.current?.offsetWidth ?? 0, height: ref.current?.offsetHeight ?? 0 };
    const placed = placeTooltip(at, size, page());
    setPosition(placed);
    onSize({ ...placed, ...size });
  }, [at, pinned, usage, onSize]);
  return (
    <div ref={ref} className={`loot-tooltip panel quality-${entry.quality}${pinned ? ' pinned' : ''}`} style={{ left: position.x, top: position.y }}>
      <header>
        {entry.item.iconUrl && <img src={entry.item.iconUrl} alt="" />}
        <div>
          <span className="loot-eyebrow">{content.header}</span>
          <strong>{content.name}</strong>
          <span className="loot-tier">{content.tier}</span>
        </div>
      </header>
      <dl className="loot-prices">
        {[content.flea, content.trader].map((line) => (
          <div key={line.label} className={line.best ? 'best' : undefined}>
            <dt>{line.label}</dt>
            <dd>{line.text}</dd>
          </div>
        ))}
      </dl>
      <p className="loot-exit">
        <span>{t('bestExit')}</span> {content.bestExit}
      </p>
      <dl className="loot-facts">
        <div>
          <dt>{t('value')}</dt>
          <dd>{content.value}</dd>
        </div>
        <div>
          <dt>{t('perCell')}</dt>
          <dd>{content.perCell}</dd>
        </div>
        <div>
          <dt>{t('size')}</dt>
          <dd>{content.size}</dd>
        </div>
      </dl>
      {itemId && usage && (
        <div className="loot-context">
          {usage.heading && <span className="loot-eyebrow">{usage.heading}</span>}
          {usage.lines.map((line) => (
            <p key={line}>{line}</p>
          ))}
        </div>
      )}
      {content.note && <p className="loot-note">↺ {content.note}</p>}
      {content.candidates.length > 0 && (
        <div className="loot-candidates">
          {content.candidates.map((candidate) => (
            <button key={candidate.itemId} type="button" onClick={() => chooseCandidate(entry, candidate.itemId, locale)}>
              {candidate.text}
            </button>
          ))}
        </div>
      )}
      <footer>
        <span>NOX LIVE</span>
        <span>{content.footer}</span>
      </footer>
    </div>
  );
}

function setInteractive(interactive: boolean): void {
  getIpc()?.invoke('desktop_overlay_set_interactive', { interactive }).catch(() => undefined);
}

export function LootLayer({ locale }: { locale: Locale }) {
  const t = overlayTextFor(locale);
  const { phase, error, analysis } = useLoot();
  const point = usePointer(true);
  const [hover, setHover] = useState<HoverState>(initialHover);
  const tooltipRect = useRef<Rect | null>(null);
  const onTooltipSize = useCallback((rect: Rect) => {
    tooltipRect.current = rect;
  }, []);

  useEffect(() => {
    if (!point || !analysis) return;
    setHover((state) => followPointer(state, { point, now: performance.now(), boxAt: (p) => boxAt(analysis.items, p), tooltip: tooltipRect.current }));
  }, [point, analysis]);
  const wasInteractive = useRef(false);
  useEffect(() => {
    if (wasInteractive.current === hover.interactive) return;
    wasInteractive.current = hover.interactive;
    setInteractive(hover.interactive);
  }, [hover.interactive]);

  const hovered = analysis?.items.find((entry) => entry.id === hover.hovered) ?? null;
  return (
    <section className="loot-layer" data-mode="inventory">
      {analysis?.emptyCells.map((cell) => <div key={cell.id} className="loot-empty" style={percentStyle(cell.box)} />)}
      {analysis?.items.map((entry) => (
        <div
          key={entry.id}
          className={`loot-box quality-${entry.quality}${entry.worthTaking ? ' worth' : ''}${entry.replacement ? ' replace' : ''}${entry.id === hover.hovered ? ' hovered' : ''}${entry.best ? '' : ' unknown'}`}
          style={percentStyle(entry.box)}
        >
          <span className="loot-price">{entry.best ? priceText(entry.value, locale) : '?'}</span>
          {entry.worthTaking && <span className="loot-worth">{t('worthTaking')}</span>}
        </div>
      ))}
      {hovered && point && <Tooltip entry={hovered} locale={locale} pinned={hover.pinned} at={point} onSize={onTooltipSize} />}
      {phase === 'scanning' && <ProgressBox point={point} locale={locale} />}
      {phase === 'failed' && error && (
        <p className="loot-error panel" role="alert">
          {'key' in error ? t(error.key as OverlayTextKey) : error.message}
        </p>
      )}
      {phase === 'idle' && <p className="overlay-empty panel">{t('lootEmpty')}</p>}
    </section>
  );
}
