import { useEffect, useState } from 'react';
import { MANUAL_PING_TYPES, pingsOfMap, routeOfMap, type ManualPingType } from './squadProtocol';
import { togglePlan, useSquadMapTools } from './squadMapLayer';
import { useSquadRoom } from './squadStore';
import { pingTypeName, squadText as t } from './squadText';

const nowSeconds = () => Date.now() / 1000;

/** Pings of the last 300 seconds for `map`, redrawn every 15 seconds as they age (a new ping is
 * never older than the last redraw, so it shows at once). */
export function useMapPings(map: string) {
  const pings = useSquadRoom((state) => state.pings);
  const [now, setNow] = useState(nowSeconds);
  useEffect(() => {
    const timer = setInterval(() => setNow(nowSeconds()), 15000);
    return () => clearInterval(timer);
  }, []);
  return pingsOfMap(pings, map, now);
}

export function SquadMapTools({ map }: { map: string }) {
  const connected = useSquadRoom((state) => state.connected);
  const host = useSquadRoom((state) => state.members.some((member) => member.id === state.selfId && member.host));
  const pingType = useSquadMapTools((state) => state.pingType);
  const planning = useSquadMapTools((state) => state.plan !== null);
  return (
    <div className="map-squad-tools">
      <span>{t('altClick')}</span>
      <select aria-label={t('altClick')} value={pingType} onChange={(e) => useSquadMapTools.setState({ pingType: e.target.value as ManualPingType })}>
        {MANUAL_PING_TYPES.map((type) => <option key={type} value={type}>{pingTypeName(type)}</option>)}
      </select>
      <span className={connected ? 'squad-live-badge' : 'muted'}>{connected ? t('liveBadge') : t('connectHub')}</span>
      {connected && host && (
        <button type="button" className="button small" onClick={() => togglePlan(map)}>
          {t('battlePlan')} {planning ? t('on') : t('off')}
        </button>
      )}
    </div>
  );
}

export function SquadMapLayer({ map }: { map: string }) {
  const pings = useMapPings(map);
  const route = useSquadRoom((state) => routeOfMap(state.routes, map));
  return (
    <>
      {route && route.points.length >= 2 && (
        <svg className="squad-route" viewBox="0 0 100 100" preserveAspectRatio="none" data-testid="squad-route">
          <polyline points={route.points.map((p) => `${p.x},${p.y}`).join(' ')} fill="none" stroke="#d8efbb" strokeWidth="0.6" />
        </svg>
      )}
      {pings.map((ping, index) => (
        <span
          key={`${ping.member_id ?? ''}-${ping.sent_at ?? 0}-${index}`}
          className={`squad-ping ${ping.ping_type}`}
          data-testid="squad-ping"
          style={{ left: `${ping.x}%`, top: `${ping.y}%` }}
          title={`${ping.member_name ?? ''}: ${ping.label || pingTypeName(ping.ping_type)}`}
        >
          {(ping.member_name ?? '?').charAt(0).toUpperCase() || '?'}
        </span>
      ))}
    </>
  );
}
