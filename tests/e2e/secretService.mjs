// A private D-Bus session bus with GNOME Keyring's daemon serving the Secret Service on it, its
// login keyring unlocked in the app home's data folder. The app's session lives there.
import { execFileSync, spawn } from 'node:child_process';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

// The same private bus the core's tests use: nothing is activated behind the test's back.
const BUS_CONFIG = path.join(import.meta.dirname, '../../core/platform/linux/test_session_bus.conf');

function firstLine(stream) {
  return new Promise((resolve, reject) => {
    let text = '';
    stream.on('data', (chunk) => {
      text += chunk;
      const end = text.indexOf('\n');
      if (end >= 0) resolve(text.slice(0, end));
    });
    stream.on('end', () => reject(new Error('dbus-daemon printed no address')));
  });
}

/** Starts a private session bus for `home` and puts its address into the home's environment. */
export async function startSessionBus(home) {
  const bus = spawn('dbus-daemon', [`--config-file=${BUS_CONFIG}`, '--nofork', '--print-address=1'], {
    stdio: ['ignore', 'pipe', 'ignore'],
  });
  home.env.DBUS_SESSION_BUS_ADDRESS = await firstLine(bus.stdout);
  return bus;
}

/** Starts the bus and the keyring for `home` and puts the bus address into its environment. */
export async function startSecretService(home) {
  const bus = await startSessionBus(home);
  const keyring = spawn('gnome-keyring-daemon', ['--foreground', '--unlock', '--components=secrets'], {
    env: home.env,
    stdio: ['pipe', 'ignore', 'ignore'],
  });
  keyring.stdin.end('e2e-keyring-password');
  const owned = () =>
    execFileSync('dbus-send', ['--session', '--print-reply', '--dest=org.freedesktop.DBus', '/org/freedesktop/DBus',
      'org.freedesktop.DBus.NameHasOwner', 'string:org.freedesktop.secrets'], { env: home.env, encoding: 'utf8' })
      .includes('boolean true');
  for (let i = 0; !owned(); i += 1) {
    if (i === 600) throw new Error('GNOME Keyring did not take the Secret Service name');
    await sleep(100);
  }
  return {
    stop() {
      keyring.kill();
      bus.kill();
    },
  };
}
