import { useMemo, useState } from 'react';
import type { Locale } from '../preferences/preferences';
import { usePreference } from '../preferences/preferencesStore';
import { useKnowledgeText, type KnowledgeMessage } from './messages';
import {
  initialFloor, layerPicture, placeMarker, projectionFor, type WorldLayersFile, type WorldMap, type WorldPosition,
} from './worldLayers';

type LayerId = 'extracts' | 'loot' | 'bosses' | 'objects';

interface Marker {
  key: string;
  icon: string;
  title: string;
  position: WorldPosition;
}

function markersOf(map: WorldMap, layer: LayerId, locale: Locale, t: (key: KnowledgeMessage) => string): Marker[] {
  switch (layer) {
    case 'extracts':
      return map.extracts.map((extract, i) => ({
        key: `e${i}`, icon: `extract_${extract.faction}.png`, title: extract.names[locale] ?? extract.name_key, position: extract.position,
      }));
    case 'loot':
      return map.loot_hotspots.map((spot, i) => ({ key: `l${i}`, icon: 'loose_loot.png', title: `${t('loot')} ${spot.score}`, position: spot.position }));
    case 'bosses':
      return map.bosses.flatMap((boss, i) =>
        boss.positions.map((position, j) => ({
          key: `b${i}.${j}`, icon: 'spawn_boss.png', title: `${boss.id} ${Math.round(boss.chance * 100)}%`, position,
        })),
      );
    case 'objects':
      return [
        ...map.locks.map((lock, i) => ({ key: `k${i}`, icon: 'lock.png', title: lock.name, position: lock.position })),
        ...map.switches.map((item, i) => ({ key: `s${i}`, icon: 'switch.png', title: item.name, position: item.position })),
        ...map.hazards.map((item, i) => ({ key: `h${i}`, icon: 'hazard.png', title: item.name, position: item.position })),
      ];
  }
}

export function DataLayers({ file, map, fallbackPicture }: { file: WorldLayersFile; map: WorldMap; fallbackPicture: string | null }) {
  const t = useKnowledgeText();
  const locale = usePreference('locale');
  const [enabled, setEnabled] = useState<Record<LayerId, boolean>>({ extracts: true, loot: true, bosses: true, objects: false });
  const [floorId, setFloorId] = useState(() => initialFloor(map)?.id ?? null);
  const floor = map.floor_layers.find((layer) => layer.id === floorId) ?? initialFloor(map);
  const calibration = map.calibration;
  const projection = useMemo(() => (calibration ? projectionFor(calibration, floor) : null), [calibration, floor]);

  const counts: Record<LayerId, number> = {
    extracts: map.extracts.length,
    loot: map.loot_hotspots.length,
    bosses: map.bosses.length,
    objects: map.counters.locks + map.counters.switches + map.counters.hazards,
  };
  const labels: Record<LayerId, KnowledgeMessage> = { extracts: 'extracts', loot: 'loot', bosses: 'bosses', objects: 'objects' };
  const layers = (Object.keys(enabled) as LayerId[]).filter((layer) => enabled[layer]);
  const empty = layers.filter((layer) => counts[layer] === 0);
  const nothingToPlace = Object.values(counts).every((count) => count === 0);
  const picture = layerPicture(map, floor, fallbackPicture);

  return (
    <section className="panel data-layers" aria-label={t('layers')}>
      <header className="map-head">
        <strong>
          {t('layers')}
          {map.raid_duration_min ?? '—'}
          {t('minutes')}
          {map.players ?? '—'}
        </strong>
        <small className="muted">
          {file.source.provider} · {file.content_sha256.slice(0, 8)}
        </small>
      </header>
      <div className="layer-toggles">
        {(Object.keys(enabled) as LayerId[]).map((layer) => (
          <label key={layer} className="layer-toggle">
            <input type="checkbox" checked={enabled[layer]} onChange={(event) => setEnabled({ ...enabled, [layer]: event.target.checked })} />
            {t(labels[layer])} {counts[layer]}
          </label>
        ))}
        {map.floor_layers.length > 0 && (
          <label>
            <span className="muted">{t('floor')}</span>
            <select value={floor?.id ?? ''} onChange={(event) => setFloorId(event.target.value)}>
              {map.floor_layers.map((layer) => (
                <option key={layer.id} value={layer.id}>{layer.names[locale] ?? layer.name}</option>
              ))}
            </select>
          </label>
        )}
      </div>
      {empty.length > 0 && (
        <p className="muted layer-empty">
          {empty.map((layer) => t(labels[layer])).join(', ')}: {t('noPositions')}
        </p>
      )}
      {calibration && projection ? (
        // A map without a single position gets no canvas: it would be an empty grid.
        nothingToPlace ? null : (
        <div className="map-canvas layer-canvas">
          {picture && <img className="map-image" src={picture} alt="" draggable={false} />}
          {layers.flatMap((layer) =>
            markersOf(map, layer, locale, t).flatMap((marker) => {
              const point = placeMarker(projection, floor, marker.position);
              return point
                ? [<img key={marker.key} className="layer-marker" src={`/maps/interactive/${marker.icon}`} alt="" title={marker.title}
                    style={{ left: `${point.left}%`, top: `${point.top}%` }} />]
                : [];
            }),
          )}
        </div>
        )
      ) : (
        <p className="muted">{t('noCalibration')}</p>
      )}
      <footer className="muted">
        {calibration?.author || t('community')}
        {calibration && calibration.layers.length > 0 ? ` · ${calibration.layers.length + 1}${t('floors')}` : ''}
      </footer>
    </section>
  );
}
