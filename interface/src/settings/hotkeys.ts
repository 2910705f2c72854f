// The "Overlay and hotkeys" card's logic: recording a shortcut from key presses, and changing the
// bindings through the core so that a refused shortcut never leaves the player without the old ones.

import { create } from 'zustand';
import { DEFAULT_HOTKEYS, HOTKEY_ACTIONS, isTextEditingShortcut, type HotkeyAction, type HotkeyBindings } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { nox } from '../shell/bridge';
import { errorText } from '../shell/diagnostics';
import { msg } from '../shell/i18n/locale';
import type { MessageKey } from '../shell/i18n/messages';
import { pushToast } from '../shell/toasts';

export interface KeyPress {
  key: string;
  code: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
}

const MODIFIER_KEYS = new Set(['Control', 'Alt', 'Shift', 'Meta', 'OS', 'AltGraph', 'Super', 'Hyper']);
const FUNCTION_KEY = /^F([1-9]|1[0-2])$/;

// Physical keys by their browser code, named as the core's shortcut parser names them. A code
// missing here is a key the core cannot bind.
const NAMED_CODES: Readonly<Record<string, string>> = {
  Space: 'SPACE', Enter: 'ENTER', Escape: 'ESCAPE', Tab: 'TAB', Backspace: 'BACKSPACE',
  Insert: 'INSERT', Delete: 'DELETE', Home: 'HOME', End: 'END', PageUp: 'PAGEUP', PageDown: 'PAGEDOWN',
  ArrowUp: 'UP', ArrowDown: 'DOWN', ArrowLeft: 'LEFT', ArrowRight: 'RIGHT',
  Minus: 'MINUS', Equal: 'EQUAL', BracketLeft: 'BRACKETLEFT', BracketRight: 'BRACKETRIGHT', Backslash: 'BACKSLASH',
  Semicolon: 'SEMICOLON', Quote: 'QUOTE', Backquote: 'BACKQUOTE', Comma: 'COMMA', Period: 'PERIOD', Slash: 'SLASH',
  PrintScreen: 'PRINTSCREEN', Pause: 'PAUSE', ScrollLock: 'SCROLLLOCK',
  NumpadAdd: 'NUMPADADD', NumpadSubtract: 'NUMPADSUBTRACT', NumpadMultiply: 'NUMPADMULTIPLY',
  NumpadDivide: 'NUMPADDIVIDE', NumpadDecimal: 'NUMPADDECIMAL', NumpadEnter: 'NUMPADENTER',
};

/**
 * The key's name as the core's parser reads it, from the physical key so that the layout, Shift
 * and Num Lock do not change it (a numpad digit stays a numpad key, Shift with "=" stays EQUAL);
 * null for a key the core cannot bind.
 */
function keyName(press: KeyPress): string | null {
  const { code, key } = press;
  let match: RegExpExecArray | null;
  if ((match = /^Key([A-Z])$/.exec(code))) return match[1] ?? null;
  if ((match = /^Digit([0-9])$/.exec(code))) return match[1] ?? null;
  if ((match = /^Numpad([0-9])$/.exec(code))) return `NUMPAD${match[1]}`;
  if (/^F([1-9]|1[0-9]|2[0-4])$/.test(code)) return code;
  if (code in NAMED_CODES) return NAMED_CODES[code] ?? null;
  // Events without a physical code (some input methods): only unambiguous keys.
  if (code === '') {
    if (/^[a-z0-9]$/i.test(key)) return key.toUpperCase();
    if (/^F([1-9]|1[0-9]|2[0-4])$/.test(key)) return key;
    if (key === ' ') return 'SPACE';
  }
  return null;
}

/**
 * The shortcut a key-down forms, [CTRL+][ALT+][SHIFT+][META+]KEY, or null when it forms none:
 * a modifier alone, a key the core cannot bind, or a key without CTRL, ALT or META other than F1
 * to F12.
 */
export function shortcutFromKey(press: KeyPress): string | null {
  if (MODIFIER_KEYS.has(press.key)) return null;
  const key = keyName(press);
  if (key === null) return null;
  if (!press.ctrlKey && !press.altKey && !press.metaKey && !FUNCTION_KEY.test(key)) return null;
  const parts = [press.ctrlKey && 'CTRL', press.altKey && 'ALT', press.shiftKey && 'SHIFT', press.metaKey && 'META'];
  return [...parts.filter(Boolean), key].join('+');
}

export const hotkeyLabel = (action: HotkeyAction) => msg(`hotkeys.${action}` as MessageKey);

export interface RegistrationResult {
  registered: string[];
  failed: Record<string, string>;
}

function isRegistrationResult(value: unknown): value is RegistrationResult {
  if (typeof value !== 'object' || value === null) return false;
  const { registered, failed } = value as Partial<RegistrationResult>;
  return Array.isArray(registered) && typeof failed === 'object' && failed !== null;
}

const sameShortcut = (a: string, b: string) => a.trim().toUpperCase() === b.trim().toUpperCase();

/**
 * Registers `next` with the core and stores it; `changed` names the action the player changed
 * (null for a reset). A refusal of the changed action keeps the stored bindings and registers
 * them again, since the call replaced every registration.
 */
async function applyBindings(next: HotkeyBindings, changed: HotkeyAction | null, detail: string): Promise<void> {
  const stored = usePreferences.getState().hotkeys;
  const configure = nox()?.runtime?.configureHotkeys;
  let result: unknown;
  try {
    if (!configure) throw new Error(msg('hotkeys.desktopOnly'));
    result = await configure(next);
  } catch (error) {
    pushToast(msg('hotkeys.title'), errorText(error) || msg('hotkeys.desktopOnly'), 'warning');
    return;
  }
  const failed = isRegistrationResult(result) ? result.failed : {};
  const ownError = changed === null ? undefined : failed[changed];
  if (changed !== null && ownError !== undefined) {
    pushToast(msg('hotkeys.title'), `${hotkeyLabel(changed)}: ${ownError}`, 'warning');
    void configure(stored).catch(() => undefined);
    return;
  }
  usePreferences.getState().update({ hotkeys: next });
  const others = HOTKEY_ACTIONS.filter((other) => failed[other] !== undefined);
  if (others.length) {
    pushToast(msg('hotkeys.saved'), `${detail}. ${msg('hotkeys.notRegistered')}: ${others.map(hotkeyLabel).join(', ')}`, 'warning');
  } else {
    pushToast(msg('hotkeys.saved'), detail, 'success');
  }
}

/** Binds `action` to `shortcut`: stored only when the core registered it, with a notice either way. */
export async function changeHotkey(action: HotkeyAction, shortcut: string): Promise<void> {
  if (isTextEditingShortcut(shortcut)) {
    pushToast(msg('hotkeys.title'), msg('hotkeys.textEditing'), 'warning');
    return;
  }
  const next: HotkeyBindings = { ...usePreferences.getState().hotkeys, [action]: shortcut };
  if (HOTKEY_ACTIONS.some((other) => other !== action && sameShortcut(next[other], shortcut))) {
    pushToast(msg('hotkeys.title'), msg('hotkeys.unique'), 'warning');
    return;
  }
  await applyBindings(next, action, `${hotkeyLabel(action)} · ${shortcut}`);
}

/** The card's "reset to defaults": every action gets its default shortcut again. */
export function resetHotkeys(): Promise<void> {
  return applyBindings({ ...DEFAULT_HOTKEYS }, null, msg('hotkeys.defaultsRestored'));
}

interface HotkeyRecording {
  /** The action whose field waits for a shortcut, or null. */
  recording: HotkeyAction | null;
  start(action: HotkeyAction): void;
  stop(): void;
  /** A key-down in `action`'s field; answers whether the field must not handle the key itself. */
  keyDown(action: HotkeyAction, press: KeyPress): boolean;
}

/**
 * A field takes a shortcut only after the player asked to record one: key presses in it are
 * otherwise the field's own (selecting, copying, moving on).
 */
export const useHotkeyRecording = create<HotkeyRecording>()((set, get) => ({
  recording: null,
  start: (action) => set({ recording: action }),
  stop: () => set({ recording: null }),
  keyDown(action, press) {
    if (get().recording !== action) return false;
    const plain = !press.ctrlKey && !press.altKey && !press.metaKey && !press.shiftKey;
    if (plain && press.key === 'Tab') {
      set({ recording: null });
      return false;
    }
    if (plain && press.key === 'Escape') {
      set({ recording: null });
      return true;
    }
    const shortcut = shortcutFromKey(press);
    if (shortcut === null) return true;
    set({ recording: null });
    void changeHotkey(action, shortcut);
    return true;
  },
}));

/** The card's "Show / hide overlay" button. */
export async function toggleOverlay(): Promise<void> {
  try {
    const toggle = nox()?.runtime?.toggleOverlay;
    if (!toggle) throw new Error(msg('hotkeys.desktopOnly'));
    await toggle();
  } catch (error) {
    pushToast(msg('hotkeys.title'), errorText(error) || msg('hotkeys.desktopOnly'), 'warning');
  }
}
