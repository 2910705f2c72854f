// The installation's identity, sent with sign-in and used by synchronisation.

export interface DesktopDevice {
  id: string;
  name: string;
}

const DEVICE_KEY = 'nox-desktop-device-v1';
const DEVICE_ID = /^desktop:[A-Za-z0-9._:-]{8,100}$/;

function newDeviceId(): string {
  if (typeof crypto !== 'undefined' && typeof crypto.randomUUID === 'function') {
    return `desktop:${crypto.randomUUID()}`;
  }
  const random = Math.random().toString(36).slice(2, 12).padEnd(10, '0');
  return `desktop:${Date.now().toString(36)}-${random}`;
}

export function deviceIdentity(storage: Storage = window.localStorage): DesktopDevice {
  let id = storage.getItem(DEVICE_KEY);
  if (id === null || !DEVICE_ID.test(id)) {
    id = newDeviceId();
    storage.setItem(DEVICE_KEY, id);
  }
  const platform = typeof navigator !== 'undefined' && navigator.platform ? navigator.platform : 'Windows';
  return { id, name: `NOX Desktop · ${platform}`.slice(0, 100) };
}
