import { useState, type MouseEvent } from 'react';
import { useStore } from 'zustand';
import { api } from '../shell/apiClient';
import { squadMapClick } from '../squad/squadMapLayer';
import { SquadMapLayer, SquadMapTools, useMapPings } from '../squad/SquadMapLayer';
import { useKnowledgeText } from './messages';
import { questMap, type QuestNode } from './questGraph';
import { useRoutePlan, waypointsOf } from './routePlan';
import { mapImageUrl } from './worldLayers';

function percentOf(event: MouseEvent<HTMLElement>): { x: number; y: number } {
  const box = event.currentTarget.getBoundingClientRect();
  const clamp = (value: number) => Math.min(100, Math.max(0, value));
  return { x: clamp(((event.clientX - box.left) / box.width) * 100), y: clamp(((event.clientY - box.top) / box.height) * 100) };
}

export function MapPanel({ node }: { node: QuestNode }) {
  const t = useKnowledgeText();
  const [enlarged, setEnlarged] = useState(false);
  const allWaypoints = useStore(useRoutePlan, (state) => state.waypoints);
  const map = questMap(node);
  const squadPings = useMapPings(map ?? '');
  if (!map) {
    return (
      <section className="panel map-panel">
        <span className="eyebrow">{t('mapEyebrow')}</span>
        <h3>{t('locationUnknown')}</h3>
        <p className="muted">{t('noMap')}</p>
      </section>
    );
  }
  const routes = useRoutePlan.getState();
  const waypoints = waypointsOf(allWaypoints, map);
  const markers = node.objectives.flatMap((objective) =>
    objective.map_x_percent !== null && objective.map_y_percent !== null
      ? [{ objective, x: objective.map_x_percent, y: objective.map_y_percent }]
      : [],
  );
  const addManualPoint = (event: MouseEvent<HTMLDivElement>) => {
    if (event.target !== event.currentTarget && !(event.target as HTMLElement).classList.contains('map-image')) return;
    const { x, y } = percentOf(event);
    if (squadMapClick(map, node.name, x, y, event.altKey)) return;
    routes.add({ map, xPercent: x, yPercent: y, label: `${t('manualPoint')}${waypoints.length + 1}`, questId: node.id });
  };

  return (
    <section className={`panel map-panel${enlarged ? ' enlarged' : ''}`} aria-label={map}>
      <div className="map-head">
        <div>
          <span className="eyebrow">{t('mapEyebrow')}</span>
          <h3>{map}</h3>
        </div>
        <div className="map-actions">
          {waypoints.length > 0 && (
            <button type="button" className="button small" onClick={() => routes.clearMap(map)}>
              {t('clearRoute')}
            </button>
          )}
          <button type="button" className="button small" onClick={() => setEnlarged((value) => !value)}>
            {enlarged ? t('closeEnlarged') : t('enlarge')}
          </button>
        </div>
      </div>
      <SquadMapTools map={map} />
      <div className="map-canvas" data-testid="route-map" onClick={addManualPoint}>
        <img className="map-image" src={mapImageUrl(map, api.url)} alt="" draggable={false} />
        <SquadMapLayer map={map} />
        {markers.map(({ objective, x, y }, index) => (
          <button
            key={objective.id ?? `o${index}`}
            type="button"
            className="map-marker objective-marker"
            style={{ left: `${x}%`, top: `${y}%` }}
            title={`${objective.description}${t('addToRoute')}`}
            onClick={() =>
              routes.add({
                map, xPercent: x, yPercent: y, label: objective.description || map,
                questId: node.id, ...(objective.id ? { objectiveId: objective.id } : {}),
              })
            }
          >
            {index + 1}
          </button>
        ))}
        {waypoints.map((waypoint) => (
          <button
            key={waypoint.id}
            type="button"
            className="map-marker waypoint-marker"
            data-testid="waypoint"
            style={{ left: `${waypoint.xPercent}%`, top: `${waypoint.yPercent}%` }}
            title={`${waypoint.label}${t('deletePoint')}`}
            onClick={() => routes.remove(waypoint.id)}
          >
            {waypoint.order + 1}
          </button>
        ))}
      </div>
      <p className="map-strip">
        <span>{t('mapHint')}</span>
        <span>
          {waypoints.length}
          {t('points')} · {squadPings.length} {t('squadPings')}
        </span>
      </p>
    </section>
  );
}
