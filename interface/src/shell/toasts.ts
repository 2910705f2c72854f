// Toast notifications: which may be shown, how many, and for how long.

import { create } from 'zustand';
import type { Preferences } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';

export type ToastTone = 'info' | 'success' | 'warning';

export interface ToastAction {
  label: string;
  run(): void;
}

export interface Toast {
  id: string;
  title: string;
  message: string;
  tone: ToastTone;
  action?: ToastAction;
}

type NotificationPreferences = Pick<Preferences, 'quietMode' | 'successNotifications' | 'infoNotifications'>;

export function toastAllowed(tone: ToastTone, prefs: NotificationPreferences): boolean {
  if (tone === 'warning') return true;
  if (prefs.quietMode) return false;
  return tone === 'success' ? prefs.successNotifications : prefs.infoNotifications;
}

const VISIBLE_LIMIT = 4;

export function toastDurationMs(tone: ToastTone): number {
  return tone === 'warning' ? 6500 : 4500;
}

interface ToastState {
  toasts: Toast[];
  push(title: string, message: string, tone?: ToastTone, action?: ToastAction): void;
  dismiss(id: string): void;
}

export const useToasts = create<ToastState>()((set, get) => ({
  toasts: [],
  push(title, message, tone = 'info', action) {
    if (!toastAllowed(tone, usePreferences.getState())) return;
    const toast: Toast = { id: crypto.randomUUID(), title, message, tone, ...(action ? { action } : {}) };
    set({ toasts: [...get().toasts.slice(-(VISIBLE_LIMIT - 1)), toast] });
    setTimeout(() => get().dismiss(toast.id), toastDurationMs(tone));
  },
  dismiss(id) {
    set({ toasts: get().toasts.filter((toast) => toast.id !== id) });
  },
}));

export function pushToast(title: string, message: string, tone: ToastTone = 'info', action?: ToastAction): void {
  useToasts.getState().push(title, message, tone, action);
}
