// The "Overlay and hotkeys" card's logic: shortcuts from key presses, and changing one binding
// through the core so that a refused shortcut never leaves the player without the old ones.

import { HOTKEY_ACTIONS, type HotkeyAction, type HotkeyBindings } from '../preferences/preferences';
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

/** The key's name as the core's parser reads it, upper case; from the physical key where it has one. */
function keyName(press: KeyPress): string {
  if (/^Key[A-Z]$/.test(press.code)) return press.code.slice(3);
  if (/^Digit[0-9]$/.test(press.code)) return press.code.slice(5);
  if (press.code === 'Space' || press.key === ' ') return 'SPACE';
  return press.key.toUpperCase();
}

/**
 * The shortcut a key-down forms, [CTRL+][ALT+][SHIFT+][META+]KEY, or null when it forms none:
 * a modifier alone, or a key without CTRL, ALT or META other than F1 to F12.
 */
export function shortcutFromKey(press: KeyPress): string | null {
  if (MODIFIER_KEYS.has(press.key)) return null;
  const key = keyName(press);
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

/** Binds `action` to `shortcut`: stored only when the core registered it, with a notice either way. */
export async function changeHotkey(action: HotkeyAction, shortcut: string): Promise<void> {
  const stored = usePreferences.getState().hotkeys;
  const next: HotkeyBindings = { ...stored, [action]: shortcut };
  if (HOTKEY_ACTIONS.some((other) => other !== action && sameShortcut(next[other], shortcut))) {
    pushToast(msg('hotkeys.title'), msg('hotkeys.unique'), 'warning');
    return;
  }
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
  const ownError = failed[action];
  if (ownError !== undefined) {
    pushToast(msg('hotkeys.title'), `${hotkeyLabel(action)}: ${ownError}`, 'warning');
    // The call replaced every registration; the stored bindings must work again.
    void configure(stored).catch(() => undefined);
    return;
  }
  usePreferences.getState().update({ hotkeys: next });
  const others = HOTKEY_ACTIONS.filter((other) => failed[other] !== undefined);
  const detail = `${hotkeyLabel(action)} · ${shortcut}`;
  if (others.length) {
    pushToast(msg('hotkeys.saved'), `${detail}. ${msg('hotkeys.notRegistered')}: ${others.map(hotkeyLabel).join(', ')}`, 'warning');
  } else {
    pushToast(msg('hotkeys.saved'), detail, 'success');
  }
}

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
