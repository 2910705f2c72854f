// State of the account card, kept outside the component. The core holds the session; the card
// only learns whether a profile can be fetched.

import { create } from 'zustand';
import { nox } from '../shell/bridge';
import { errorText } from '../shell/diagnostics';
import { msg } from '../shell/i18n/locale';
import { pushToast } from '../shell/toasts';
import { useSyncStatus } from '../sync/syncStatus';

export interface AccountProfile {
  email: string;
  displayName: string;
  emailVerified: boolean;
}

/** The core's `Account` answer; null for anything else (signed out included). */
export function accountFrom(value: unknown): AccountProfile | null {
  if (typeof value !== 'object' || value === null) return null;
  const record = value as Record<string, unknown>;
  if (typeof record.email !== 'string' || typeof record.display_name !== 'string') return null;
  return { email: record.email, displayName: record.display_name, emailVerified: record.email_verified === true };
}

export function canSignIn(email: string, password: string): boolean {
  return email !== '' && password !== '';
}

export function canSignUp(email: string, password: string, displayName: string): boolean {
  return canSignIn(email, password) && [...displayName.trim()].length >= 2;
}

type AccountStatus = 'desktopOnly' | 'loading' | 'signedOut' | 'signedIn';

interface AccountCardState {
  status: AccountStatus;
  account: AccountProfile | null;
  email: string;
  password: string;
  displayName: string;
  busy: boolean;
  setField(field: 'email' | 'password' | 'displayName', value: string): void;
  load(): Promise<void>;
  signIn(): Promise<void>;
  signUp(): Promise<void>;
  signOut(): Promise<void>;
}

export const useAccountCard = create<AccountCardState>()((set, get) => {
  const warn = (error: unknown) => pushToast(msg('account.toastTitle'), errorText(error), 'warning');
  const busyWhile = async (work: () => Promise<void>) => {
    set({ busy: true });
    try {
      await work();
    } catch (error) {
      warn(error);
    } finally {
      set({ busy: false });
    }
  };
  const connected = (answer: unknown) => {
    const account = accountFrom(answer);
    if (!account) throw new Error(msg('account.badAnswer'));
    set({ account, status: 'signedIn', password: '' });
    pushToast(msg('account.connected'), account.email, 'success');
    void useSyncStatus.getState().synchronizeFromCard();
  };
  return {
    status: 'loading',
    account: null,
    email: '',
    password: '',
    displayName: '',
    busy: false,
    setField: (field, value) => set({ [field]: value }),
    load: async () => {
      const profile = nox()?.account?.profile;
      if (!profile) {
        set({ status: 'desktopOnly', account: null });
        return;
      }
      set({ status: get().account ? 'signedIn' : 'loading' });
      await busyWhile(async () => {
        const account = accountFrom(await profile());
        set({ account, status: account ? 'signedIn' : 'signedOut' });
      });
      if (get().status === 'loading') set({ status: 'signedOut' });
    },
    signIn: () =>
      busyWhile(async () => {
        const { email, password } = get();
        const login = nox()?.account?.login;
        if (!login || !canSignIn(email, password)) return;
        connected(await login(email, password));
      }),
    signUp: () =>
      busyWhile(async () => {
        const { email, password, displayName } = get();
        const signup = nox()?.account?.signup;
        if (!signup || !canSignUp(email, password, displayName)) return;
        connected(await signup(email, password, displayName));
      }),
    signOut: () =>
      busyWhile(async () => {
        try {
          await nox()?.account?.logout?.();
        } finally {
          set({ account: null, status: 'signedOut', password: '' });
        }
      }),
  };
});
