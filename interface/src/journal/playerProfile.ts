// Fetching a dossier's public profile and its recent change from the service, one card at a time:
// a newer fetch of the card supersedes the one before, closing the view cancels it.

import { useEffect, useRef, useState } from 'react';
import { api, ApiError, type ApiClient } from '../shell/apiClient';
import { createRequestGuard } from '../shell/requestGuard';
import type { ProfileHistory, PublicProfile } from './dossiers';

export const PROFILE_MODE = 'regular';
export const HISTORY_LIMIT = 30;

export interface ProfileState {
  loading: boolean;
  profile: PublicProfile | null;
  history: ProfileHistory | null;
  /** The provider has no profile for the nickname. */
  notFound: boolean;
  error: unknown;
}

export const IDLE_PROFILE: ProfileState = { loading: false, profile: null, history: null, notFound: false, error: null };

export const profilePath = (nickname: string) => `/v1/players/${PROFILE_MODE}/${encodeURIComponent(nickname)}`;

export interface ProfileFetcher {
  fetch(nickname: string): Promise<void>;
  cancel(): void;
}

export function createProfileFetcher(client: Pick<ApiClient, 'request'>, update: (state: ProfileState) => void): ProfileFetcher {
  const guard = createRequestGuard();
  let state = IDLE_PROFILE;
  const show = (next: Partial<ProfileState>) => {
    state = { ...state, ...next };
    update(state);
  };
  return {
    async fetch(nickname) {
      const ticket = guard.begin();
      show({ loading: true, error: null, notFound: false });
      let profile: PublicProfile;
      try {
        const answer = await client.request<{ profile?: PublicProfile }>(profilePath(nickname), { signal: ticket.signal });
        if (!answer.profile) throw new ApiError('profile missing from the answer', 'unknown');
        profile = answer.profile;
      } catch (error) {
        if (!ticket.isCurrent()) return;
        show({ loading: false, error, notFound: error instanceof ApiError && error.code === 'not_found', profile: null, history: null });
        return;
      }
      if (!ticket.isCurrent()) return;
      show({ loading: false, profile, history: null });
      try {
        const history = await client.request<ProfileHistory>(`${profilePath(nickname)}/history?limit=${HISTORY_LIMIT}`, { signal: ticket.signal });
        if (ticket.isCurrent()) show({ history });
      } catch {
        // The profile stands without its change line.
      }
    },
    cancel: () => guard.cancel(),
  };
}

/** A card's profile; the fetch is cancelled when the card goes away. */
export function usePlayerProfile(): [ProfileState, (nickname: string) => void] {
  const [state, setState] = useState(IDLE_PROFILE);
  const fetcher = useRef<ProfileFetcher | null>(null);
  useEffect(() => {
    const created = createProfileFetcher(api, setState);
    fetcher.current = created;
    return () => created.cancel();
  }, []);
  return [state, (nickname) => void fetcher.current?.fetch(nickname)];
}
