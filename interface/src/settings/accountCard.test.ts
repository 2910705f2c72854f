// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { usePreferences } from '../preferences/preferencesStore';
import type { NoxBridge } from '../shell/bridge';
import { useToasts } from '../shell/toasts';
import { accountFrom, canSignIn, canSignUp, useAccountCard } from './accountCard';

const pilot = { email: 'Pilot@example.org', display_name: 'Pilot', email_verified: false };

function withAccountBridge(account: Partial<NoxBridge['account']>): string[] {
  const calls: string[] = [];
  const record = <T>(name: string, answer: () => Promise<T>) => () => (calls.push(name), answer());
  window.nox = {
    account: {
      profile: record('profile', async () => null),
      ...Object.fromEntries(
        Object.entries(account).map(([name, body]) => [name, (...args: unknown[]) => (calls.push(name), (body as (...a: unknown[]) => unknown)(...args))]),
      ),
    },
  } as unknown as NoxBridge;
  return calls;
}

const toasts = () => useToasts.getState().toasts.map((toast) => `${toast.tone}: ${toast.title} / ${toast.message}`);

describe('account card', () => {
  beforeEach(() => {
    usePreferences.getState().update({ locale: 'en' });
    useToasts.setState({ toasts: [] });
    useAccountCard.setState({ status: 'loading', account: null, email: '', password: '', displayName: '', busy: false });
  });
  afterEach(() => {
    delete window.nox;
  });

  it.each([
    ['both empty', '', '', '', false, false],
    ['no password', 'a@b.c', '', 'Pilot', false, false],
    ['sign-in only', 'a@b.c', 'secret', ' P ', true, false],
    ['two letters after trimming', 'a@b.c', 'secret', ' Pi ', true, true],
    ['two characters beyond the basic plane', 'a@b.c', 'secret', '𝔸𝔹', true, true],
  ])('%s', (_case, email, password, name, signIn, signUp) => {
    expect(canSignIn(email, password)).toBe(signIn);
    expect(canSignUp(email, password, name)).toBe(signUp);
  });

  it('reads only a complete account answer', () => {
    expect(accountFrom(pilot)).toEqual({ email: 'Pilot@example.org', displayName: 'Pilot', emailVerified: false });
    expect(accountFrom(null)).toBeNull();
    expect(accountFrom({ email: 'x' })).toBeNull();
  });

  it('is desktop-only without the account bridge', async () => {
    await useAccountCard.getState().load();
    expect(useAccountCard.getState().status).toBe('desktopOnly');
  });

  it('signs in, clears the password and says so; signing out shows the form again', async () => {
    const calls = withAccountBridge({ login: async () => pilot, logout: async () => null });
    await useAccountCard.getState().load();
    expect(useAccountCard.getState().status).toBe('signedOut');
    useAccountCard.setState({ email: 'Pilot@example.org', password: 'correct horse' });
    await useAccountCard.getState().signIn();
    expect(useAccountCard.getState()).toMatchObject({ status: 'signedIn', password: '', email: 'Pilot@example.org' });
    expect(toasts()).toEqual(['success: Account connected / Pilot@example.org']);
    await useAccountCard.getState().signOut();
    expect(useAccountCard.getState()).toMatchObject({ status: 'signedOut', account: null });
    expect(calls).toEqual(['profile', 'login', 'logout']);
  });

  it('shows the core’s error text as a warning and keeps what was typed', async () => {
    withAccountBridge({
      signup: async () => {
        throw 'An account with this email already exists';
      },
    });
    await useAccountCard.getState().load();
    useAccountCard.setState({ email: 'Pilot@example.org', password: 'correct horse', displayName: 'Pilot' });
    await useAccountCard.getState().signUp();
    expect(useAccountCard.getState()).toMatchObject({ status: 'signedOut', password: 'correct horse', busy: false });
    expect(toasts()).toEqual(['warning: NOX account / An account with this email already exists']);
  });

  it('a signed-in profile at opening shows the account', async () => {
    withAccountBridge({ profile: async () => ({ ...pilot, email_verified: true }) });
    await useAccountCard.getState().load();
    expect(useAccountCard.getState()).toMatchObject({ status: 'signedIn', account: { emailVerified: true } });
  });
});
