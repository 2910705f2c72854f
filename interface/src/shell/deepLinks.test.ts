// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import {
  DEEP_LINK_EVENT, PENDING_DEEP_LINK_KEY, parseDeepLink, peekPendingDeepLink, routeDeepLink, takePendingDeepLink,
} from './deepLinks';

const id180 = 'q'.repeat(180);
const id181 = 'q'.repeat(181);
const token = 'Ab_-'.repeat(6); // 24 characters

describe('parseDeepLink', () => {
  it.each([
    ['nox://quest/5936d90786f7742b1420ba5b', { kind: 'quest', questId: '5936d90786f7742b1420ba5b' }],
    [`nox://quest/${id180}`, { kind: 'quest', questId: id180 }],
    ['nox://quest/a.b_c:d-e/extra/segments', { kind: 'quest', questId: 'a.b_c:d-e' }],
    ['nox://quest//double%2Dslash', { kind: 'quest', questId: 'double-slash' }],
    ['nox://item/59faff1d86f7746c51718c9c?ref=x#y', { kind: 'item', itemId: '59faff1d86f7746c51718c9c' }],
    [`nox://squad/0A1B2C/${token}`, { kind: 'squad', lobbyId: '0A1B2C', joinToken: token }],
    [`nox://squad/K7WQ2M/${token}`, { kind: 'squad', lobbyId: 'K7WQ2M', joinToken: token }],
    ['nox://planning/pve/wipe-16', { kind: 'planning', gameMode: 'pve', wipeId: 'wipe-16' }],
  ])('accepts %s', (raw, expected) => {
    expect(parseDeepLink(raw)).toEqual(expected);
  });

  it.each([
    ['id of 181 characters', `nox://quest/${id181}`],
    ['id decoding to a space', 'nox://quest/a%20b'],
    ['id decoding to a slash', 'nox://quest/a%2Fb'],
    ['bad percent escape', 'nox://quest/%E0%A4%A'],
    ['no id', 'nox://quest/'],
    ['other scheme', 'https://quest/abc'],
    ['other host', 'nox://trader/abc'],
    ['no host', 'nox:quest/abc'],
    ['lower-case lobby id', `nox://squad/0a1b2c/${token}`],
    ['short join token', `nox://squad/0A1B2C/${token.slice(1)}`],
    ['join token of 81 characters', `nox://squad/0A1B2C/${'a'.repeat(81)}`],
    ['unknown game mode', 'nox://planning/hardcore/wipe-16'],
    ['planning without wipe', 'nox://planning/regular'],
    ['not a URL', 'quest abc'],
  ])('ignores %s', (_case, raw) => {
    expect(parseDeepLink(raw)).toBeNull();
  });
});

describe('pending link', () => {
  beforeEach(() => sessionStorage.clear());

  it('routing a valid link stores it, replaces the earlier one and announces it', () => {
    const announced: unknown[] = [];
    const listener = (e: Event) => announced.push((e as CustomEvent).detail);
    window.addEventListener(DEEP_LINK_EVENT, listener);
    routeDeepLink('nox://quest/first');
    routeDeepLink('nox://item/second');
    window.removeEventListener(DEEP_LINK_EVENT, listener);
    expect(announced).toEqual([{ kind: 'quest', questId: 'first' }, { kind: 'item', itemId: 'second' }]);
    expect(peekPendingDeepLink()).toEqual({ kind: 'item', itemId: 'second' });
  });

  it('an invalid link leaves the pending one and announces nothing', () => {
    routeDeepLink('nox://quest/kept');
    let fired = false;
    const listener = () => (fired = true);
    window.addEventListener(DEEP_LINK_EVENT, listener);
    expect(routeDeepLink(`nox://quest/${id181}`)).toBeNull();
    window.removeEventListener(DEEP_LINK_EVENT, listener);
    expect(fired).toBe(false);
    expect(peekPendingDeepLink()).toEqual({ kind: 'quest', questId: 'kept' });
  });

  it('take removes the link; bad JSON reads as none', () => {
    routeDeepLink('nox://quest/once');
    expect(takePendingDeepLink()).toEqual({ kind: 'quest', questId: 'once' });
    expect(takePendingDeepLink()).toBeNull();
    sessionStorage.setItem(PENDING_DEEP_LINK_KEY, '{not json');
    expect(peekPendingDeepLink()).toBeNull();
  });
});
