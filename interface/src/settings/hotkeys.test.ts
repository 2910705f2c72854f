// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEFAULT_HOTKEYS, DEFAULT_PREFERENCES } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import type { NoxBridge } from '../shell/bridge';
import { useToasts } from '../shell/toasts';
import { changeHotkey, resetHotkeys, shortcutFromKey, useHotkeyRecording, type KeyPress } from './hotkeys';

const press = (key: string, code: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  code,
  ctrlKey: false,
  altKey: false,
  shiftKey: false,
  metaKey: false,
  ...mods,
});

describe('shortcut from a key press', () => {
  it.each<[string, KeyPress, string | null]>([
    ['a plain letter is ignored', press('y', 'KeyY'), null],
    ['F12 alone is accepted', press('F12', 'F12'), 'F12'],
    ['F13 alone is ignored', press('F13', 'F13'), null],
    ['Shift with F5', press('F5', 'F5', { shiftKey: true }), 'SHIFT+F5'],
    ['Shift with a letter is still plain', press('Y', 'KeyY', { shiftKey: true }), null],
    ['a modifier alone', press('Control', 'ControlLeft', { ctrlKey: true }), null],
    ['all four modifiers in order', press('y', 'KeyY', { metaKey: true, shiftKey: true, altKey: true, ctrlKey: true }), 'CTRL+ALT+SHIFT+META+Y'],
    ['the physical letter, whatever the layout', press('н', 'KeyY', { ctrlKey: true }), 'CTRL+Y'],
    ['digits by their key', press('!', 'Digit1', { ctrlKey: true, shiftKey: true }), 'CTRL+SHIFT+1'],
    ['the space bar', press(' ', 'Space', { altKey: true }), 'ALT+SPACE'],
    ['named keys by the core\'s names', press('ArrowUp', 'ArrowUp', { ctrlKey: true }), 'CTRL+UP'],
    ['a numpad digit stays a numpad key', press('1', 'Numpad1', { ctrlKey: true }), 'CTRL+NUMPAD1'],
    ['a numpad digit without Num Lock', press('End', 'Numpad1', { altKey: true }), 'ALT+NUMPAD1'],
    ['"+" on the main row is the "=" key with Shift', press('+', 'Equal', { ctrlKey: true, shiftKey: true }), 'CTRL+SHIFT+EQUAL'],
    ['"+" on the numpad', press('+', 'NumpadAdd', { ctrlKey: true }), 'CTRL+NUMPADADD'],
    ['punctuation by its key', press('/', 'Slash', { ctrlKey: true }), 'CTRL+SLASH'],
    ['a key the core cannot bind', press('<', 'IntlBackslash', { ctrlKey: true }), null],
    ['no physical code: a letter by its value', press('k', '', { ctrlKey: true }), 'CTRL+K'],
    ['no physical code: a symbol is not guessed', press('+', '', { ctrlKey: true }), null],
  ])('%s', (_case, key, shortcut) => {
    expect(shortcutFromKey(key)).toBe(shortcut);
  });
});

describe('changing a binding', () => {
  const configureHotkeys = vi.fn();
  const toasts = () => useToasts.getState().toasts.map(({ title, message, tone }) => ({ title, message, tone }));

  beforeEach(() => {
    usePreferences.setState({ ...DEFAULT_PREFERENCES, locale: 'en', hotkeys: { ...DEFAULT_HOTKEYS } });
    useToasts.setState({ toasts: [] });
    configureHotkeys.mockReset();
    window.nox = { runtime: { configureHotkeys } } as unknown as NoxBridge;
  });
  afterEach(() => {
    delete window.nox;
  });

  it('stores a registered binding and says so', async () => {
    configureHotkeys.mockResolvedValue({ registered: ['overlay', 'knowledge', 'market', 'ocr', 'stash_sync', 'squad_position'], failed: {} });
    await changeHotkey('market', 'CTRL+ALT+J');
    expect(configureHotkeys).toHaveBeenCalledWith({ ...DEFAULT_HOTKEYS, market: 'CTRL+ALT+J' });
    expect(usePreferences.getState().hotkeys.market).toBe('CTRL+ALT+J');
    expect(toasts()).toEqual([{ title: 'Hotkey saved', message: 'Market intelligence · CTRL+ALT+J', tone: 'success' }]);
  });

  it('names the other actions that failed and warns', async () => {
    configureHotkeys.mockResolvedValue({ registered: ['knowledge', 'market', 'ocr', 'stash_sync'], failed: { overlay: 'held', squad_position: 'held' } });
    await changeHotkey('market', 'CTRL+ALT+J');
    expect(usePreferences.getState().hotkeys.market).toBe('CTRL+ALT+J');
    expect(toasts()).toEqual([
      { title: 'Hotkey saved', message: 'Market intelligence · CTRL+ALT+J. Not registered: Overlay, Squad position', tone: 'warning' },
    ]);
  });

  it('keeps the stored bindings and registers them again when the changed one fails', async () => {
    configureHotkeys.mockResolvedValueOnce({ registered: [], failed: { ocr: 'shortcut CTRL+F1 is held by another program' } });
    configureHotkeys.mockResolvedValueOnce({ registered: [], failed: {} });
    await changeHotkey('ocr', 'CTRL+F1');
    expect(usePreferences.getState().hotkeys.ocr).toBe('CTRL+SHIFT+Y');
    expect(configureHotkeys).toHaveBeenLastCalledWith(DEFAULT_HOTKEYS);
    expect(toasts()).toEqual([
      { title: 'Overlay and hotkeys', message: 'Scan loot in overlay: shortcut CTRL+F1 is held by another program', tone: 'warning' },
    ]);
  });

  it('refuses a shortcut another action has, without asking the core', async () => {
    await changeHotkey('market', 'CTRL+ALT+K');
    expect(configureHotkeys).not.toHaveBeenCalled();
    expect(usePreferences.getState().hotkeys.market).toBe('CTRL+ALT+M');
    expect(toasts()).toEqual([{ title: 'Overlay and hotkeys', message: 'Shortcuts must be unique', tone: 'warning' }]);
  });

  it('refuses text-editing keys without asking the core', async () => {
    await changeHotkey('overlay', 'CTRL+A');
    expect(configureHotkeys).not.toHaveBeenCalled();
    expect(usePreferences.getState().hotkeys.overlay).toBe('F8');
    expect(toasts()).toEqual([
      { title: 'Overlay and hotkeys', message: 'Ctrl+A, C, V, X and Z edit text in every program; choose another shortcut', tone: 'warning' },
    ]);
  });

  it('resets every binding to its default', async () => {
    usePreferences.setState({ hotkeys: { ...DEFAULT_HOTKEYS, overlay: 'F7', market: 'CTRL+ALT+J' } });
    configureHotkeys.mockResolvedValue({ registered: ['overlay', 'knowledge', 'market', 'ocr', 'stash_sync'], failed: { squad_position: 'held' } });
    await resetHotkeys();
    expect(configureHotkeys).toHaveBeenCalledWith(DEFAULT_HOTKEYS);
    expect(usePreferences.getState().hotkeys).toEqual(DEFAULT_HOTKEYS);
    expect(toasts()).toEqual([
      { title: 'Hotkey saved', message: 'Default shortcuts restored. Not registered: Squad position', tone: 'warning' },
    ]);
  });

  it('shows the call failure, or the desktop-only note without a core', async () => {
    configureHotkeys.mockRejectedValue('Missing shortcut for market');
    await changeHotkey('market', 'CTRL+ALT+J');
    delete window.nox;
    await changeHotkey('market', 'CTRL+ALT+J');
    expect(usePreferences.getState().hotkeys.market).toBe('CTRL+ALT+M');
    expect(toasts().map((toast) => toast.message)).toEqual(['Missing shortcut for market', 'Available in the desktop build']);
  });
});

describe('recording a binding', () => {
  const configureHotkeys = vi.fn();
  const recording = () => useHotkeyRecording.getState();

  beforeEach(() => {
    usePreferences.setState({ ...DEFAULT_PREFERENCES, locale: 'en', hotkeys: { ...DEFAULT_HOTKEYS } });
    useHotkeyRecording.setState({ recording: null });
    configureHotkeys.mockReset().mockResolvedValue({ registered: [], failed: {} });
    window.nox = { runtime: { configureHotkeys } } as unknown as NoxBridge;
  });
  afterEach(() => {
    delete window.nox;
  });

  it('leaves key presses to the field until the player starts recording', () => {
    expect(recording().keyDown('overlay', press('a', 'KeyA', { ctrlKey: true }))).toBe(false);
    expect(configureHotkeys).not.toHaveBeenCalled();
  });

  it('records one shortcut after the start, skipping modifiers and plain keys on the way', async () => {
    recording().start('market');
    expect(recording().keyDown('overlay', press('F7', 'F7'))).toBe(false);
    expect(recording().keyDown('market', press('Control', 'ControlLeft', { ctrlKey: true }))).toBe(true);
    expect(recording().keyDown('market', press('j', 'KeyJ'))).toBe(true);
    expect(recording().recording).toBe('market');
    expect(recording().keyDown('market', press('j', 'KeyJ', { ctrlKey: true, altKey: true }))).toBe(true);
    expect(recording().recording).toBeNull();
    await vi.waitFor(() => expect(usePreferences.getState().hotkeys.market).toBe('CTRL+ALT+J'));
    expect(recording().keyDown('market', press('k', 'KeyK', { ctrlKey: true, altKey: true }))).toBe(false);
    expect(configureHotkeys).toHaveBeenCalledTimes(1);
  });

  it('stops on Escape or Tab without changing anything', () => {
    recording().start('ocr');
    expect(recording().keyDown('ocr', press('Escape', 'Escape'))).toBe(true);
    expect(recording().recording).toBeNull();
    recording().start('ocr');
    expect(recording().keyDown('ocr', press('Tab', 'Tab'))).toBe(false);
    expect(recording().recording).toBeNull();
    expect(configureHotkeys).not.toHaveBeenCalled();
  });
});
