import { useEffect, useRef, useState, type CSSProperties, type MouseEvent as ReactMouseEvent, type PointerEvent as ReactPointerEvent, type WheelEvent as ReactWheelEvent } from 'react';
import { mapImageUrl } from '../knowledge/worldLayers';
import type { Locale } from '../preferences/preferences';
import { api } from '../shell/apiClient';
import {
  fitMapWindow,
  MAP_KEY,
  OVERLAY_MAPS,
  pointOnMap,
  readMapChoice,
  readMapWindow,
  steppedOpacity,
  writeMapWindow,
  zoomed,
  type MapWindowState,
} from './mapWindow';
import { useOverlay } from './overlayState';
import { overlayTextFor } from './overlayText';
import { isPingType, MANUAL_PING_TYPES, type ManualPingType } from '../squad/squadProtocol';
import { livePings, routesOf, sendPing, useSquadLayer, type SquadPing } from './squadLayer';

const REDRAW_MS = 15_000;
const page = () => ({ width: window.innerWidth, height: window.innerHeight });

interface View {
  scale: number;
  x: number;
  y: number;
}
const RESET_VIEW: View = { scale: 1, x: 0, y: 0 };

type Drag = { kind: 'move' | 'resize' | 'pan'; startX: number; startY: number; from: MapWindowState; view: View };

export function MapWindow({ locale }: { locale: Locale }) {
  const t = overlayTextFor(locale);
  const [frame, setFrame] = useState(() => readMapWindow(page()));
  const [map, setMap] = useState(readMapChoice);
  const [view, setView] = useState<View>(RESET_VIEW);
  const [picture, setPicture] = useState<'loading' | 'ready' | 'failed'>('loading');
  const [opacityMode, setOpacityMode] = useState(false);
  const [pingMode, setPingMode] = useState(false);
  const [pingType, setPingType] = useState<ManualPingType>('enemy');
  const [selected, setSelected] = useState<number | null>(null);
  const [now, setNow] = useState(() => Date.now());
  const squad = useSquadLayer((s) => s.view);
  // Without a compositing manager a translucent window would blend with stale pixels.
  const composited = useOverlay((s) => s.composited);
  const [aspect, setAspect] = useState(1);
  const drag = useRef<Drag | null>(null);
  const image = useRef<HTMLImageElement>(null);

  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), REDRAW_MS);
    const onResize = () =>
      setFrame((old) => {
        const fitted = fitMapWindow(old, page());
        writeMapWindow(fitted);
        return fitted;
      });
    window.addEventListener('resize', onResize);
    return () => {
      window.clearInterval(timer);
      window.removeEventListener('resize', onResize);
    };
  }, []);

  const change = (next: MapWindowState, store: boolean) => {
    const fitted = fitMapWindow(next, page());
    setFrame(fitted);
    if (store) writeMapWindow(fitted);
  };

  const chooseMap = (name: string) => {
    setMap(name);
    setView(RESET_VIEW);
    setPicture('loading');
    try {
      localStorage.setItem(MAP_KEY, name);
    } catch {
      // The choice then lasts this session only.
    }
  };

  const onBarDown = (e: ReactPointerEvent<HTMLElement>) => {
    if (frame.pinned || (e.target as HTMLElement).closest('button, select, label, input')) return;
    drag.current = { kind: 'move', startX: e.clientX, startY: e.clientY, from: frame, view };
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onResizeDown = (e: ReactPointerEvent<HTMLElement>) => {
    if (frame.pinned) return;
    e.stopPropagation();
    drag.current = { kind: 'resize', startX: e.clientX, startY: e.clientY, from: frame, view };
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onMapDown = (e: ReactPointerEvent<HTMLElement>) => {
    if (pingMode || (e.target as HTMLElement).closest('.map-ping')) return;
    drag.current = { kind: 'pan', startX: e.clientX, startY: e.clientY, from: frame, view };
    e.currentTarget.setPointerCapture(e.pointerId);
  };
  const onMove = (e: ReactPointerEvent<HTMLElement>) => {
    const current = drag.current;
    if (!current) return;
    const dx = e.clientX - current.startX;
    const dy = e.clientY - current.startY;
    if (current.kind === 'pan') setView({ ...current.view, x: current.view.x + dx, y: current.view.y + dy });
    else if (current.kind === 'move') change({ ...current.from, x: current.from.x + dx, y: current.from.y + dy }, false);
    else change({ ...current.from, width: current.from.width + dx, height: current.from.height + dy }, false);
  };
  const onUp = () => {
    const current = drag.current;
    drag.current = null;
    // Position and size are stored on release.
    if (current && current.kind !== 'pan') writeMapWindow(frame);
  };

  const onWheel = (e: ReactWheelEvent<HTMLElement>) => {
    if (opacityMode || e.shiftKey) {
      change({ ...frame, opacity: steppedOpacity(frame.opacity, e.deltaY) }, true);
      return;
    }
    if ((e.target as HTMLElement).closest('.map-view')) setView((old) => ({ ...old, scale: zoomed(old.scale, e.deltaY) }));
  };

  const onMapClick = (e: ReactMouseEvent<HTMLElement>) => {
    if (!pingMode || !squad.connected || !image.current || (e.target as HTMLElement).closest('.map-ping')) return;
    const box = image.current.getBoundingClientRect();
    const at = pointOnMap({ x: e.clientX, y: e.clientY }, box);
    sendPing({ map, x: at.x, y: at.y, ping_type: pingType, label: 'Overlay map' });
  };

  const pings = livePings(squad, map, now / 1000);
  // The label, or the type's name when the sender gave none.
  const pingText = (ping: SquadPing) => `${ping.member_name}: ${ping.label || (isPingType(ping.ping_type) ? t(ping.ping_type) : ping.ping_type)}`;
  const status = squad.connected ? `LIVE · ${squad.lobbyId} · ${pings.length}${t('squadPings')}` : t('squadOff');
  return (
    <section
      className="map-window panel"
      data-mode="map"
      style={{ left: frame.x, top: frame.y, width: frame.width, height: frame.height, opacity: composited ? frame.opacity : 1 }}
      onWheel={onWheel}
      onPointerMove={onMove}
      onPointerUp={onUp}
      onPointerCancel={onUp}
    >
      <header className={`map-bar${frame.pinned ? ' pinned' : ''}`} onPointerDown={onBarDown}>
        <select aria-label={t('mapChoice')} value={map} onChange={(e) => chooseMap(e.target.value)}>
          {OVERLAY_MAPS.map((name) => (
            <option key={name} value={name}>
              {name}
            </option>
          ))}
        </select>
        <button type="button" onClick={() => setView(RESET_VIEW)}>
          {t('view')}
        </button>
        <button type="button" aria-pressed={opacityMode} onClick={() => setOpacityMode((on) => !on)}>
          {t('opacity')} {Math.round(frame.opacity * 100)}%
        </button>
        <button type="button" aria-pressed={frame.pinned} onClick={() => change({ ...frame, pinned: !frame.pinned }, true)}>
          {frame.pinned ? t('pinned') : t('pin')}
        </button>
        <button type="button" aria-pressed={pingMode} onClick={() => setPingMode((on) => !on)}>
          {t('ping')}
        </button>
        <select aria-label={t('pingType')} value={pingType} onChange={(e) => setPingType(e.target.value as ManualPingType)}>
          {MANUAL_PING_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(type)}
            </option>
          ))}
        </select>
        <span className={`map-squad${squad.connected ? ' live' : ''}`}>{status}</span>
      </header>
      <div className={`map-view${pingMode ? ' ping-mode' : ''}`} onPointerDown={onMapDown} onClick={onMapClick}>
        {/* The map's own proportions, so pings and routes in percent land where the picture shows them. */}
        <div
          className="map-content"
          style={{ '--map-aspect': aspect, transform: `translate(-50%, -50%) translate(${view.x}px, ${view.y}px) scale(${view.scale})` } as CSSProperties}
        >
          <img
            key={map}
            ref={image}
            src={mapImageUrl(map, (path) => api.url(path))}
            alt={map}
            draggable={false}
            onLoad={(e) => {
              const { naturalWidth, naturalHeight } = e.currentTarget;
              if (naturalWidth > 0 && naturalHeight > 0) setAspect(naturalWidth / naturalHeight);
              setPicture('ready');
            }}
            onError={() => setPicture('failed')}
          />
          <svg className="map-routes" viewBox="0 0 100 100" preserveAspectRatio="none">
            {routesOf(squad, map).map((route, index) => (
              <polyline key={index} points={route.points.map((p) => `${p.x},${p.y}`).join(' ')} />
            ))}
          </svg>
          {pings.map((ping, index) => (
            <button
              key={`${ping.member_name}-${ping.sent_at}-${index}`}
              type="button"
              className={`map-ping ping-${ping.ping_type}${selected === index ? ' selected' : ''}`}
              style={{ left: `${ping.x}%`, top: `${ping.y}%` }}
              title={pingText(ping)}
              onClick={() => setSelected((old) => (old === index ? null : index))}
            >
              <span>{ping.member_name.trim().charAt(0).toUpperCase() || '?'}</span>
              <em>{pingText(ping)}</em>
            </button>
          ))}
        </div>
        {picture !== 'ready' && <p className="map-status">{picture === 'loading' ? t('mapLoading') : t('mapUnavailable')}</p>}
      </div>
      {!frame.pinned && <span className="map-resize" onPointerDown={onResizeDown} />}
    </section>
  );
}
