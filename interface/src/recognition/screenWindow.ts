// Whether the screen recognition window is open and on which tab it opens. Small on purpose: the
// frame loads it at start, the window itself is loaded on first use.

import { create } from 'zustand';

export type ScreenTab = 'raid' | 'dogtag' | 'death' | 'inventory';
export const SCREEN_TABS: readonly ScreenTab[] = ['raid', 'dogtag', 'death', 'inventory'];

interface ScreenWindowState {
  open: boolean;
  /** The tab the window opens with. */
  initialTab: ScreenTab;
  openWindow(tab?: ScreenTab): void;
  closeWindow(): void;
}

export const useScreenWindow = create<ScreenWindowState>()((set) => ({
  open: false,
  initialTab: 'raid',
  openWindow: (tab = 'raid') => set({ open: true, initialTab: tab }),
  closeWindow: () => set({ open: false }),
}));

export const openScreenRecognition = (tab?: ScreenTab) => useScreenWindow.getState().openWindow(tab);
