// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { DEFAULT_PREFERENCES, type Locale } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { useToasts } from '../shell/toasts';
import { showStashSyncNotice } from './stashSyncPage';
import { NOTHING_CONFIRMED, UNAVAILABLE_IN_LITE } from './stashSyncFailures';

describe('stash sync notices', () => {
  afterEach(() => {
    usePreferences.setState({ ...DEFAULT_PREFERENCES });
    useToasts.setState({ toasts: [] });
  });

  it.each<[Locale, string, string]>([
    ['en', UNAVAILABLE_IN_LITE, 'Synchronization is not available in Lite mode'],
    ['zh', NOTHING_CONFIRMED, '没有确认任何物品——已保留之前的快照'],
    ['ru', NOTHING_CONFIRMED, NOTHING_CONFIRMED],
    ['en', 'catalogue unavailable', 'catalogue unavailable'],
  ])('a failure shown in %s reads in that language', (locale, message, shown) => {
    usePreferences.setState({ ...DEFAULT_PREFERENCES, locale });
    showStashSyncNotice({ status: 'error', message });
    expect(useToasts.getState().toasts.map((toast) => toast.message)).toEqual([shown]);
  });
});
