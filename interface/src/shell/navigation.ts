import { create } from 'zustand';
import { peekPendingDeepLink, viewForDeepLink } from './deepLinks';

export const VIEW_IDS = ['session', 'journal', 'loot', 'players', 'knowledge', 'operations', 'meta', 'settings'] as const;
export type ViewId = (typeof VIEW_IDS)[number];

/** A pending deep link decides where the app opens. */
export function initialView(): ViewId {
  const link = peekPendingDeepLink();
  return link ? viewForDeepLink(link) : 'session';
}

interface NavigationState {
  view: ViewId;
  show(view: ViewId): void;
}

export const useNavigation = create<NavigationState>()((set) => ({
  view: 'session',
  show: (view) => set({ view }),
}));
