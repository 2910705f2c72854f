// @vitest-environment jsdom
import { afterEach, describe, expect, it } from 'vitest';
import { usePreferences } from '../preferences/preferencesStore';
import { ApiError } from './apiClient';
import { errorToBanner } from './bannerText';

describe('data-state banners', () => {
  afterEach(() => usePreferences.setState({ locale: 'ru' }));

  it.each([
    ['ru', 'Внешние данные: нет соединения'],
    ['en', 'External data: no connection'],
    ['zh', '外部数据：无法连接'],
  ] as const)('speak %s', (locale, title) => {
    usePreferences.setState({ locale });
    expect(errorToBanner(new ApiError('x', 'offline'))).toMatchObject({ tone: 'offline', title });
  });

  it('name the subject given and keep the message of an unexpected failure', () => {
    usePreferences.setState({ locale: 'en' });
    expect(errorToBanner(new Error('disk full'), 'Prices')).toEqual({ tone: 'partial', title: 'Prices: update failed', detail: 'disk full' });
  });
});
