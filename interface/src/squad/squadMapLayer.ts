// The squad's part of the quest map: ALT-click pings and the host's battle plan. Pure state and
// the click rule; the drawing is in SquadMapLayer.tsx.
import { create } from 'zustand';
import type { ManualPingType, RoutePoint } from './squadProtocol';
import { useSquadRoom } from './squadStore';

export const MAX_PLAN_POINTS = 40;

interface SquadMapTools {
  pingType: ManualPingType;
  /** The battle plan being drawn, when the host has switched it on. */
  plan: { map: string; points: RoutePoint[] } | null;
}

export const useSquadMapTools = create<SquadMapTools>()(() => ({ pingType: 'enemy', plan: null }));

export function togglePlan(map: string): void {
  const { plan } = useSquadMapTools.getState();
  useSquadMapTools.setState({ plan: plan ? null : { map, points: [{ x: 50, y: 50 }] } });
}

/** Appends a point, keeping the last 40. */
export function extendPlan(points: readonly RoutePoint[], point: RoutePoint): RoutePoint[] {
  return [...points, point].slice(-MAX_PLAN_POINTS);
}

/**
 * A click on the quest map at (x, y) percent: answers true when the squad took it (a ping on
 * ALT, or a point of the host's plan), false when it is the route planner's.
 */
export function squadMapClick(map: string, questName: string, x: number, y: number, altKey: boolean): boolean {
  const room = useSquadRoom.getState();
  if (!room.connected) return false;
  if (altKey) {
    room.sendPing({ map, x, y, ping_type: useSquadMapTools.getState().pingType, label: questName, source: 'manual' });
    return true;
  }
  const { plan } = useSquadMapTools.getState();
  const host = room.members.some((member) => member.id === room.selfId && member.host);
  if (!plan || !host) return false;
  const points = extendPlan(plan.map === map ? plan.points : [{ x: 50, y: 50 }], { x, y });
  useSquadMapTools.setState({ plan: { map, points } });
  if (points.length >= 2) room.sendRoute({ map, points });
  return true;
}
