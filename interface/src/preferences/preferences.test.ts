import { describe, expect, it } from 'vitest';
import { DEFAULT_HOTKEYS, DEFAULT_PREFERENCES, isTextEditingShortcut, modeProfile, normalizePreferences, systemLocale } from './preferences';

describe('normalizePreferences', () => {
  it.each([
    ['null', null],
    ['a string', 'prefs'],
    ['an array', [1, 2]],
  ])('%s gives the defaults', (_case, stored) => {
    expect(normalizePreferences(stored)).toEqual(DEFAULT_PREFERENCES);
  });

  it.each([
    ['resourceMode "eco"', { resourceMode: 'eco' }, { resourceMode: 'optimized' }],
    ['resourceMode "lite"', { resourceMode: 'lite' }, { resourceMode: 'lite' }],
    ['quietMode as text', { quietMode: 'true' }, { quietMode: false }],
    ['compactToasts true', { compactToasts: true }, { compactToasts: true }],
    ['successNotifications "no"', { successNotifications: 'no' }, { successNotifications: true }],
    ['infoNotifications false', { infoNotifications: false }, { infoNotifications: false }],
    ['analyticsConsent unknown', { analyticsConsent: 'yes' }, { analyticsConsent: 'unset' }],
    ['analyticsConsent denied', { analyticsConsent: 'denied' }, { analyticsConsent: 'denied' }],
    ['correction consent "GRANTED"', { correctionSharingConsent: 'GRANTED' }, { correctionSharingConsent: 'denied' }],
    ['correction consent granted', { correctionSharingConsent: 'granted' }, { correctionSharingConsent: 'granted' }],
    ['locale "de"', { locale: 'de' }, { locale: 'ru' }],
    ['gameDataLocale "zh"', { gameDataLocale: 'zh' }, { gameDataLocale: 'zh' }],
    ['gameDataLocale number', { gameDataLocale: 1 }, { gameDataLocale: 'en' }],
  ])('%s', (_case, stored, expected) => {
    expect(normalizePreferences(stored)).toEqual({ ...DEFAULT_PREFERENCES, ...expected });
  });

  it('keeps hotkey texts, restores defaults, replaces the retired OCR binding and drops unknown actions', () => {
    const hotkeys = normalizePreferences({
      hotkeys: { overlay: 'F7', market: 42, ocr: 'CTRL+ALT+O', teleport: 'F1' },
    }).hotkeys;
    expect(hotkeys).toEqual({ ...DEFAULT_HOTKEYS, overlay: 'F7' });
    expect(normalizePreferences({ hotkeys: { ocr: 'CTRL+ALT+P' } }).hotkeys.ocr).toBe('CTRL+ALT+P');
  });

  it('gives back the default for a stored text-editing shortcut, which would hold Ctrl+A in every program', () => {
    const hotkeys = normalizePreferences({ hotkeys: { overlay: 'CTRL+A', market: 'ctrl+shift+v', ocr: 'CTRL+ALT+C', knowledge: 'Control+KeyZ' } }).hotkeys;
    expect(hotkeys).toEqual({ ...DEFAULT_HOTKEYS, ocr: 'CTRL+ALT+C' });
  });
});

describe('text-editing shortcuts', () => {
  it.each([
    ['CTRL+A', true], ['CTRL+C', true], ['CTRL+V', true], ['CTRL+X', true], ['CTRL+Z', true],
    ['CTRL+SHIFT+Z', true], [' ctrl + x ', true], ['CTRL+KeyV', true],
    ['CTRL+ALT+A', false], ['ALT+A', false], ['META+C', false], ['CTRL+B', false], ['CTRL+SHIFT+Y', false], ['F8', false],
  ])('%s: %s', (shortcut, editing) => {
    expect(isTextEditingShortcut(shortcut)).toBe(editing);
  });
});

describe('systemLocale', () => {
  it.each([
    ['zh_CN.UTF-8', 'zh'],
    ['zh-TW', 'zh'],
    ['en_GB.UTF-8', 'en'],
    ['en-US', 'en'],
    ['ru_RU.UTF-8', 'ru'],
    ['de_DE.UTF-8', 'ru'],
    ['C.UTF-8', 'ru'],
    ['C', 'ru'],
    ['', 'ru'],
  ])('%s gives %s', (language, locale) => {
    expect(systemLocale(language)).toBe(locale);
  });
});

describe('mode profiles', () => {
  it('lite releases OCR at once and loads no fingerprints; full keeps OCR loaded', () => {
    expect(modeProfile('lite')).toMatchObject({ ocrIdleReleaseMs: 0, fingerprintLimit: 0, inventoryCv: false });
    expect(modeProfile('full')).toMatchObject({ ocrIdleReleaseMs: null, healthPollMs: 30_000 });
    expect(modeProfile('optimized').healthPollMs).toBe(90_000);
  });
});
