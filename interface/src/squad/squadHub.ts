// What the hub does beside its view, installed once on its first showing: the overlay link,
// progress sharing while connected, and the position ping from F9 and the core's hotkey.
import { create } from 'zustand';
import { useKnowledgeProgress } from '../knowledge/knowledgeProgressStore';
import type { QuestProgress } from '../knowledge/progress';
import { getIpc, listenNow } from '../shell/ipc';
import { connectSquadOverlayLink } from './squadOverlayLink';
import { recognizeScreenshot, scanOwnPosition } from './squadPosition';
import { useSquadRoom } from './squadStore';
import { pingTypeName, squadText } from './squadText';

export const POSITION_HOTKEY_EVENT = 'nox://squad-position-hotkey';

/** The hub's status line (position results). */
export const useSquadStatus = create<{ text: string | null }>()(() => ({ text: null }));

export function questStatuses(records: Record<string, QuestProgress>): Record<string, string> {
  return Object.fromEntries(Object.entries(records).map(([id, record]) => [id, record.status]));
}

export async function sharePosition(): Promise<void> {
  const room = useSquadRoom.getState();
  if (!room.connected) return;
  const outcome = await scanOwnPosition(recognizeScreenshot);
  let text: string;
  if (outcome.kind === 'sent') {
    useSquadRoom.getState().sendPing({
      map: outcome.map, x: outcome.x, y: outcome.y, ping_type: 'position', label: pingTypeName('position'), source: 'screenshot',
    });
    text = squadText('positionSent');
  } else if (outcome.kind === 'unavailable') {
    text = squadText('screenshotUnavailable');
  } else {
    text = outcome.reason === 'coordinates_not_confirmed' ? squadText('notConfirmed') : outcome.reason;
  }
  useSquadStatus.setState({ text });
}

let installed = false;

export function installSquadHub(): void {
  if (installed) return;
  installed = true;
  connectSquadOverlayLink(useSquadRoom);
  const shareProgress = () => {
    const room = useSquadRoom.getState();
    if (room.connected) room.sendProgress(questStatuses(useKnowledgeProgress.getState().records));
  };
  useKnowledgeProgress.subscribe((state, previous) => {
    if (state.records !== previous.records) shareProgress();
  });
  useSquadRoom.subscribe((state, previous) => {
    if (state.connected && !previous.connected) shareProgress();
  });
  window.addEventListener('keydown', (event) => {
    if (event.key === 'F9' && !event.repeat) void sharePosition();
  });
  const ipc = getIpc();
  if (ipc) listenNow(ipc, POSITION_HOTKEY_EVENT, () => void sharePosition());
}
