// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { CANVAS_UNAVAILABLE, encodePicture } from './picture';

describe('pictures without a drawing surface', () => {
  it('fail with the canvas message', () => {
    // jsdom has canvas elements but no 2D context.
    const picture = { width: 1, height: 1, data: new Uint8ClampedArray(4) };
    expect(() => encodePicture(picture)).toThrow(CANVAS_UNAVAILABLE);
  });
});
