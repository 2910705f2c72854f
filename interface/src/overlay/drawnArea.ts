// Tells the core which rectangles the page paints: without a compositing manager the overlay
// window is cut to them, so the game shows everywhere else, and they are where it takes input.

import { getIpc } from '../shell/ipc';

/** Everything the page paints over the game. */
export const DRAWN_SELECTOR = '.panel, .loot-box, .loot-empty';

export interface DrawnRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function drawnRects(elements: Iterable<Element>): DrawnRect[] {
  const rects: DrawnRect[] = [];
  for (const element of elements) {
    const { left, top, width, height } = element.getBoundingClientRect();
    if (width > 0 && height > 0) rects.push({ x: Math.floor(left), y: Math.floor(top), width: Math.ceil(width), height: Math.ceil(height) });
  }
  return rects;
}

/** Reports the painted area whenever the page's content or size changes; returns the remover. */
export function reportDrawnArea(root: HTMLElement): () => void {
  const ipc = getIpc();
  if (!ipc) return () => undefined;
  let last = '';
  let frame = 0;
  const report = () => {
    frame = 0;
    const rects = drawnRects(root.querySelectorAll(DRAWN_SELECTOR));
    const text = JSON.stringify(rects);
    if (text === last) return;
    last = text;
    ipc.invoke('desktop_overlay_set_drawn_area', { rects }).catch(() => {
      last = '';
    });
  };
  const schedule = () => {
    frame ||= window.requestAnimationFrame(report);
  };
  const observer = new MutationObserver(schedule);
  observer.observe(root, { subtree: true, childList: true, attributes: true, attributeFilter: ['style', 'class'], characterData: true });
  window.addEventListener('resize', schedule);
  schedule();
  return () => {
    observer.disconnect();
    window.removeEventListener('resize', schedule);
    if (frame) window.cancelAnimationFrame(frame);
  };
}
