// Timers that stop while the window is hidden, so a minimised app costs nothing.

import { useEffect, useRef } from 'react';

function useLatest<T>(value: T) {
  const ref = useRef(value);
  useEffect(() => {
    ref.current = value;
  });
  return ref;
}

/** Runs at once and then every period while visible and enabled; runs again on becoming visible. */
export function useVisibleInterval(callback: () => void, periodMs: number, enabled = true): void {
  const latest = useLatest(callback);
  useEffect(() => {
    if (!enabled) return undefined;
    let timer: ReturnType<typeof setInterval> | undefined;
    const stop = () => {
      clearInterval(timer);
      timer = undefined;
    };
    const start = () => {
      stop();
      if (document.visibilityState !== 'visible') return;
      latest.current();
      timer = setInterval(() => latest.current(), periodMs);
    };
    const onVisibility = () => (document.visibilityState === 'visible' ? start() : stop());
    start();
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      stop();
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [periodMs, enabled, latest]);
}

/**
 * Runs an async callback at once while visible and again one period after each run finishes;
 * never two runs at a time, paused while hidden, immediate on becoming visible.
 */
export function usePoll(callback: () => Promise<unknown>, periodMs: number, enabled = true): void {
  const latest = useLatest(callback);
  useEffect(() => {
    if (!enabled) return undefined;
    let stopped = false;
    let running = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const run = async () => {
      clearTimeout(timer);
      timer = undefined;
      if (stopped || running || document.visibilityState !== 'visible') return;
      running = true;
      try {
        await latest.current();
      } catch {
        // The callback owns its failures; the poll keeps its rhythm.
      } finally {
        running = false;
      }
      if (!stopped && document.visibilityState === 'visible') timer = setTimeout(run, periodMs);
    };
    const onVisibility = () => {
      if (document.visibilityState === 'visible') void run();
      else clearTimeout(timer);
    };
    void run();
    document.addEventListener('visibilitychange', onVisibility);
    return () => {
      stopped = true;
      clearTimeout(timer);
      document.removeEventListener('visibilitychange', onVisibility);
    };
  }, [periodMs, enabled, latest]);
}
