// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { borderRects } from './drawnArea';

describe('drawn area', () => {
  it('a box is its four borders, so what lies under it stays in sight', () => {
    expect(borderRects({ x: 10, y: 20, width: 100, height: 50 }, 2)).toEqual([
      { x: 10, y: 20, width: 100, height: 2 },
      { x: 10, y: 68, width: 100, height: 2 },
      { x: 10, y: 20, width: 2, height: 50 },
      { x: 108, y: 20, width: 2, height: 50 },
    ]);
    expect(borderRects({ x: 0, y: 0, width: 4, height: 4 }, 0.5)[1]).toEqual({ x: 0, y: 3, width: 4, height: 1 });
  });
});
