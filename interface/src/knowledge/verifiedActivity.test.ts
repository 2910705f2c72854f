// @vitest-environment jsdom
import { afterEach, describe, expect, it, vi } from 'vitest';
import { gameEventHooks } from '../journal/gameEventHooks';
import type { NoxBridge } from '../shell/bridge';
import { installVerifiedActivityHook } from './verifiedActivity';

describe('verified activity hook', () => {
  afterEach(() => {
    delete window.nox;
  });

  it('hands a completed quest to the core, which sends it with the session', async () => {
    const verifiedActivity = vi.fn(async () => ({ accepted: true }));
    window.nox = { account: { verifiedActivity } } as unknown as NoxBridge;
    installVerifiedActivityHook();
    await gameEventHooks().reportVerifiedActivity('quest_completed', '5936d90786f4c4abc4a9b4a4', 1, 1796083140);
    expect(verifiedActivity).toHaveBeenCalledWith('quest_completed', '5936d90786f4c4abc4a9b4a4', 1, 1796083140);
  });

  it('sends nothing without the core, and passes the core\'s refusal on to be logged', async () => {
    installVerifiedActivityHook();
    await expect(gameEventHooks().reportVerifiedActivity('quest_completed', 'q', 1, 0)).resolves.toBeUndefined();
    window.nox = { account: { verifiedActivity: async () => Promise.reject(new Error('Sign in before sending verified activity')) } } as unknown as NoxBridge;
    await expect(gameEventHooks().reportVerifiedActivity('quest_completed', 'q', 1, 0)).rejects.toThrow('Sign in before');
  });
});
