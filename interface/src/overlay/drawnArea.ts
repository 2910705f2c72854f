// Tells the core which rectangles the page paints: without a compositing manager the overlay
// window is cut to them, so the game shows everywhere else (inside the loot boxes too), and they
// are where it takes input. Without a compositor what shows is opaque, so panels are too.

import { getIpc } from '../shell/ipc';

/** What the page paints over the game as whole rectangles. */
export const PAINTED_SELECTOR = '.panel, .loot-price, .loot-worth';
/** What it paints only the border of: the item under a box stays in sight. */
export const OUTLINED_SELECTOR = '.loot-box, .loot-empty';

export interface DrawnRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

const whole = ({ left, top, width, height }: DOMRect): DrawnRect => ({ x: Math.floor(left), y: Math.floor(top), width: Math.ceil(width), height: Math.ceil(height) });

/** The four sides of a box `border` pixels wide. */
export function borderRects(box: DrawnRect, border: number): DrawnRect[] {
  const side = Math.max(1, Math.ceil(border));
  return [
    { x: box.x, y: box.y, width: box.width, height: side },
    { x: box.x, y: box.y + box.height - side, width: box.width, height: side },
    { x: box.x, y: box.y, width: side, height: box.height },
    { x: box.x + box.width - side, y: box.y, width: side, height: box.height },
  ];
}

/** The page's painted rectangles: panels and labels whole, boxes by their borders. */
export function drawnRects(root: ParentNode): DrawnRect[] {
  const rects: DrawnRect[] = [];
  for (const element of root.querySelectorAll(PAINTED_SELECTOR)) rects.push(whole(element.getBoundingClientRect()));
  for (const element of root.querySelectorAll(OUTLINED_SELECTOR)) {
    rects.push(...borderRects(whole(element.getBoundingClientRect()), parseFloat(getComputedStyle(element).borderTopWidth) || 1));
  }
  return rects.filter((rect) => rect.width > 0 && rect.height > 0);
}

/** Reports the painted area whenever the page's content or size changes; returns the remover. */
export function reportDrawnArea(root: HTMLElement): () => void {
  const ipc = getIpc();
  if (!ipc) return () => undefined;
  let last = '';
  let frame = 0;
  const report = () => {
    frame = 0;
    const rects = drawnRects(root);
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
