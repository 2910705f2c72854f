// Sends the quests the game's log completed to the account service as verified activity. The core
// sends it, since it holds the session and binds the evidence hash to it; a plain browser has no
// core, and nothing is sent there.

import { installGameEventHooks, type GameEventHooks } from '../journal/gameEventHooks';

export const reportVerifiedActivity: GameEventHooks['reportVerifiedActivity'] = async (kind, entityId, value, occurredAt) => {
  const account = window.nox?.account;
  if (typeof account?.verifiedActivity !== 'function') return;
  await account.verifiedActivity(kind, entityId, value, occurredAt);
};

export function installVerifiedActivityHook(): void {
  installGameEventHooks({ reportVerifiedActivity });
}
