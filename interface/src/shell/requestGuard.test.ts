import { describe, expect, it } from 'vitest';
import { createRequestGuard } from './requestGuard';

describe('request-generation guard', () => {
  it('a newer begin supersedes and aborts the older request', () => {
    const guard = createRequestGuard();
    const first = guard.begin();
    const second = guard.begin();
    expect([first.isCurrent(), first.signal.aborted, first.signal.reason]).toEqual([false, true, 'superseded']);
    expect(second.isCurrent()).toBe(true);
  });

  it('cancel ends the current request', () => {
    const guard = createRequestGuard();
    const ticket = guard.begin();
    guard.cancel();
    expect([ticket.isCurrent(), ticket.signal.reason]).toEqual([false, 'cancelled']);
  });
});
