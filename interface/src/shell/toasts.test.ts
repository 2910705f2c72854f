// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_PREFERENCES } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { pushToast, toastAllowed, useToasts, type ToastTone } from './toasts';

describe('toastAllowed', () => {
  const prefs = { quietMode: false, successNotifications: true, infoNotifications: true };
  it.each<[string, ToastTone, Partial<typeof prefs>, boolean]>([
    ['warning in quiet mode', 'warning', { quietMode: true }, true],
    ['success in quiet mode', 'success', { quietMode: true }, false],
    ['info in quiet mode', 'info', { quietMode: true }, false],
    ['success with success notifications off', 'success', { successNotifications: false }, false],
    ['success with info notifications off', 'success', { infoNotifications: false }, true],
    ['info with info notifications off', 'info', { infoNotifications: false }, false],
    ['warning with both off', 'warning', { successNotifications: false, infoNotifications: false }, true],
  ])('%s', (_case, tone, overrides, shown) => {
    expect(toastAllowed(tone, { ...prefs, ...overrides })).toBe(shown);
  });
});

describe('toast rail', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    usePreferences.setState({ ...DEFAULT_PREFERENCES });
    useToasts.setState({ toasts: [] });
  });
  afterEach(() => vi.useRealTimers());

  const titles = () => useToasts.getState().toasts.map((toast) => toast.title);

  it('a fifth toast removes the oldest', () => {
    ['1', '2', '3', '4', '5'].forEach((title) => pushToast(title, ''));
    expect(titles()).toEqual(['2', '3', '4', '5']);
  });

  it('quiet mode drops a success toast but keeps a warning', () => {
    usePreferences.setState({ quietMode: true });
    pushToast('saved', '', 'success');
    pushToast('danger', '', 'warning');
    expect(titles()).toEqual(['danger']);
  });

  it('warnings stay 6500 ms, others 4500 ms', () => {
    pushToast('info', '');
    pushToast('warn', '', 'warning');
    vi.advanceTimersByTime(4499);
    expect(titles()).toEqual(['info', 'warn']);
    vi.advanceTimersByTime(1);
    expect(titles()).toEqual(['warn']);
    vi.advanceTimersByTime(2000);
    expect(titles()).toEqual([]);
  });
});
