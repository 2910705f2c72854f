// "nox:" links from the system: parsed strictly, since their text comes from outside the app.

export type DeepLink =
  | { kind: 'quest'; questId: string }
  | { kind: 'item'; itemId: string }
  | { kind: 'squad'; lobbyId: string; joinToken: string }
  | { kind: 'planning'; gameMode: 'regular' | 'pve'; wipeId: string };

export const PENDING_DEEP_LINK_KEY = 'nox-deep-link-pending';
export const DEEP_LINK_EVENT = 'nox:deep-link-open';

const IDENTIFIER = /^[A-Za-z0-9._:-]{1,180}$/;
// Room codes are upper-case letters and digits.
const LOBBY_ID = /^[0-9A-Z]{6}$/;
const JOIN_TOKEN = /^[A-Za-z0-9_-]{24,80}$/;

function segmentsOf(url: URL): string[] | null {
  try {
    return url.pathname
      .split('/')
      .filter((segment) => segment !== '')
      .map((segment) => decodeURIComponent(segment));
  } catch {
    return null;
  }
}

export function parseDeepLink(raw: string): DeepLink | null {
  let url: URL;
  try {
    url = new URL(raw);
  } catch {
    return null;
  }
  if (url.protocol !== 'nox:') return null;
  const segments = segmentsOf(url);
  if (!segments) return null;
  const [first = '', second = ''] = segments;
  switch (url.hostname) {
    case 'quest':
      return IDENTIFIER.test(first) ? { kind: 'quest', questId: first } : null;
    case 'item':
      return IDENTIFIER.test(first) ? { kind: 'item', itemId: first } : null;
    case 'squad':
      return LOBBY_ID.test(first) && JOIN_TOKEN.test(second) ? { kind: 'squad', lobbyId: first, joinToken: second } : null;
    case 'planning':
      return (first === 'regular' || first === 'pve') && IDENTIFIER.test(second)
        ? { kind: 'planning', gameMode: first, wipeId: second }
        : null;
    default:
      return null;
  }
}

/** Remembers a valid link for its target view and announces it; anything else is ignored. */
export function routeDeepLink(raw: string): DeepLink | null {
  const link = parseDeepLink(raw);
  if (!link) return null;
  sessionStorage.setItem(PENDING_DEEP_LINK_KEY, JSON.stringify(link));
  window.dispatchEvent(new CustomEvent<DeepLink>(DEEP_LINK_EVENT, { detail: link }));
  return link;
}

export function peekPendingDeepLink(): DeepLink | null {
  const text = sessionStorage.getItem(PENDING_DEEP_LINK_KEY);
  if (text === null) return null;
  try {
    const value: unknown = JSON.parse(text);
    return typeof value === 'object' && value !== null && 'kind' in value ? (value as DeepLink) : null;
  } catch {
    return null;
  }
}

export function takePendingDeepLink(): DeepLink | null {
  const link = peekPendingDeepLink();
  sessionStorage.removeItem(PENDING_DEEP_LINK_KEY);
  return link;
}

export function viewForDeepLink(link: DeepLink): 'meta' | 'knowledge' {
  return link.kind === 'item' ? 'meta' : 'knowledge';
}
