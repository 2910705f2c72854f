// Views outside the start-up set are split out of the start-up bundle and loaded on first
// display, or ahead of it when a view is prepared while the page is idle.

import { lazy, type ComponentType, type LazyExoticComponent } from 'react';

export interface SplitView {
  View: LazyExoticComponent<ComponentType>;
  /** Loads the view's code ahead of its first display. */
  load(): Promise<unknown>;
}

/**
 * A thenable that calls back at once: React's lazy reads such a module synchronously and renders
 * the view without suspending. Typed as the promise `lazy` asks for; React only calls `then`.
 */
function alreadyLoaded<T>(value: T): Promise<T> {
  const thenable = { then: (onFulfilled?: (loaded: T) => unknown) => Promise.resolve(onFulfilled?.(value)) };
  return thenable as unknown as Promise<T>;
}

export function splitView(importView: () => Promise<{ default: ComponentType }>): SplitView {
  let loaded: { default: ComponentType } | undefined;
  const load = () => importView().then((module) => (loaded = module));
  // A view loaded ahead is handed over synchronously, so its first display has no fallback frame.
  return { View: lazy(() => (loaded ? alreadyLoaded(loaded) : load())), load };
}
