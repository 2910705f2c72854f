// A small WebDriver client for driving the desktop app through WebKitWebDriver.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, readdirSync, readFileSync, realpathSync, rmSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

export const appBinary = process.env.NOX_APP_BINARY;

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// The pid of the app running with the given home folder, or 0.
function appPidWithHome(root) {
  const binary = realpathSync(appBinary);
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (realpathSync(`/proc/${entry}/exe`) !== binary) continue;
      if (readFileSync(`/proc/${entry}/environ`, 'latin1').split('\0').includes(`HOME=${root}`)) return Number(entry);
    } catch {
      // The process ended meanwhile.
    }
  }
  return 0;
}

// Ends every app running with the given home: SIGTERM, then SIGKILL after 5 s.
function endAppsWithHome(root) {
  for (let waited = 0, pid = appPidWithHome(root); pid !== 0; pid = appPidWithHome(root)) {
    try {
      process.kill(pid, waited < 5000 ? 'SIGTERM' : 'SIGKILL');
    } catch {
      // It ended meanwhile.
    }
    Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 100);
    waited += 100;
  }
}

// A private home for one app: data, cache, documents and the single-instance folder.
export function makeAppHome() {
  const root = mkdtempSync(path.join(tmpdir(), 'nox-e2e-'));
  const runtime = path.join(root, 'run');
  mkdirSync(runtime);
  chmodSync(runtime, 0o700);
  return {
    root,
    dataFolder: path.join(root, 'data', 'com.nox.raidmate'),
    env: {
      ...process.env,
      HOME: root,
      XDG_DATA_HOME: path.join(root, 'data'),
      XDG_CACHE_HOME: path.join(root, 'cache'),
      XDG_RUNTIME_DIR: runtime,
      WEBKIT_DISABLE_COMPOSITING_MODE: '1',
      WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    },
    // The entries of the app's diagnostics log, each as "event/detail"; none before the first.
    diagnostics() {
      let text = '';
      try {
        text = readFileSync(path.join(this.dataFolder, 'logs', 'nox-desktop.jsonl'), 'utf8');
      } catch {
        return [];
      }
      // The app may be writing the last line.
      return text.split('\n').filter((line) => line.endsWith('}')).map((line) => {
        const { event, detail } = JSON.parse(line);
        return `${event}/${detail}`;
      });
    },
    // The pid of the app running with this home (started by the test or by WebKitWebDriver), or 0.
    appPid() {
      return appPidWithHome(root);
    },
    // Ends every app still running with this home. WebKitWebDriver leaves its browser running
    // when it is stopped; a leftover app keeps the display's global hotkeys and its files.
    endApps() {
      endAppsWithHome(root);
    },
    remove() {
      this.endApps();
      // The app's web processes may still be finishing their writes for a while after it ends,
      // longer on a loaded machine. rmSync's own retries only retry the last rmdir, never the
      // files written meanwhile, so the whole tree is removed again until it stays gone.
      for (let attempt = 1; ; attempt += 1) {
        try {
          return rmSync(root, { recursive: true, force: true });
        } catch (error) {
          if (error.code !== 'ENOTEMPTY' || attempt === 60) throw error;
          Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, 250);
        }
      }
    },
  };
}

export class Driver {
  // WebKitWebDriver on a free port. Another program may take the port between its test and the
  // driver's bind, so a driver that ends without answering is started again on another one.
  static async start(env) {
    const driver = new Driver(env);
    await driver.launch();
    return driver;
  }

  constructor(env) {
    this.env = env;
    this.home = env.HOME;
  }

  async launch() {
    for (let attempt = 1; ; attempt += 1) {
      const port = await freePort();
      this.child = spawn('WebKitWebDriver', [`--port=${port}`], { env: this.env, stdio: 'ignore' });
      this.base = `http://127.0.0.1:${port}`;
      const deadline = Date.now() + 30000;
      while (this.child.exitCode === null && this.child.signalCode === null && Date.now() < deadline) {
        try {
          await fetch(`${this.base}/status`);
          return;
        } catch {
          await sleep(50);
        }
      }
      this.child.kill();
      if (attempt === 3) throw new Error('WebKitWebDriver did not start');
    }
  }

  async request(method, url, body, signal) {
    const response = await fetch(`${this.base}${url}`, {
      method,
      headers: { 'Content-Type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal,
    });
    const reply = await response.json();
    if (!response.ok) throw new Error(`${method} ${url}: ${JSON.stringify(reply.value)}`);
    return reply.value;
  }

  // Under heavy load WebKitWebDriver has once waited for ever on an app it started; after two
  // minutes without a session, the app and the driver start again, once.
  async newSession(args = []) {
    const capabilities = { alwaysMatch: { 'webkitgtk:browserOptions': { binary: appBinary, args } } };
    for (let attempt = 1; ; attempt += 1) {
      try {
        const value = await this.request('POST', '/session', { capabilities }, AbortSignal.timeout(120000));
        return new Session(this, value.sessionId);
      } catch (error) {
        if (attempt === 2 || error.name !== 'TimeoutError') throw error;
        this.child.kill();
        endAppsWithHome(this.home);
        await this.launch();
      }
    }
  }

  // A session on the app's main window once its first view, the dashboard, is shown.
  async openDashboard(args = []) {
    const session = await this.newSession(args);
    await session.handleOf('index.html');
    await session.waitFor(() => document.querySelector('[data-testid="session-dashboard"]') !== null, 120000);
    return session;
  }

  stop() {
    this.child.kill();
  }
}

export class Session {
  constructor(driver, id) {
    this.driver = driver;
    this.id = id;
  }

  call(method, url, body) {
    return this.driver.request(method, `/session/${this.id}${url}`, body);
  }

  // Runs `fn` (its source) in the page; it receives `args` and returns a value or a promise.
  run(fn, ...args) {
    const script = `const done = arguments[arguments.length - 1];
      Promise.resolve((${fn.toString()})(...Array.from(arguments).slice(0, -1)))
        .then((value) => done({ ok: true, value }), (error) => done({ ok: false, error: String(error) }));`;
    return this.call('POST', '/execute/async', { script, args }).then((reply) => {
      if (!reply.ok) throw new Error(reply.error);
      return reply.value;
    });
  }

  async windowHandles() {
    return this.call('GET', '/window/handles');
  }

  async switchTo(handle) {
    await this.call('POST', '/window', { handle });
  }

  // The handle whose page is the given bundle page ("index.html" or "overlay.html"), once it
  // shows up within the time given. A window may come or go meanwhile: its calls are tried again.
  async handleOf(page, timeoutMs = 120000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      try {
        for (const handle of await this.windowHandles()) {
          await this.switchTo(handle);
          if ((await this.call('GET', '/url')).endsWith(`/${page}`)) return handle;
        }
      } catch (error) {
        if (Date.now() > deadline) throw error;
      }
      if (Date.now() > deadline) throw new Error(`no window shows ${page}`);
      await sleep(100);
    }
  }

  // The overlay page's handle. The page loads on the overlay's first show, so the main page
  // shows the overlay once and hides it again, as a player pressing its hotkey twice.
  async overlayHandle() {
    const toggle = () => window.__NOX_IPC__.invoke('desktop_toggle_overlay', {}).then(() => true);
    const main = await this.handleOf('index.html');
    await this.waitFor(() => typeof window.__NOX_IPC__ === 'object');
    await this.run(toggle);
    const overlay = await this.handleOf('overlay.html', 90000);
    await this.waitFor(() => document.querySelector('.overlay-root') !== null, 30000);
    await this.switchTo(main);
    await this.run(toggle);
    return overlay;
  }

  // Polls `fn` in the page until it gives a true value. A call that fails (the page reloading,
  // or an element not rendered yet) is tried again; the last failure is reported at the deadline.
  async waitFor(fn, timeoutMs = 30000, ...args) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      let failure = null;
      try {
        const value = await this.run(fn, ...args);
        if (value) return value;
      } catch (error) {
        failure = error;
      }
      if (Date.now() > deadline) throw failure ?? new Error(`timed out waiting for ${fn}`);
      await sleep(100);
    }
  }

  // Ends the session and waits until its app has ended: WebKitWebDriver answers while the app
  // still runs, and the next app of the same home would hand its command line to that one.
  async end() {
    try {
      await this.call('DELETE', '');
    } catch {
      // The app may already have ended (closing tests).
    }
    const deadline = Date.now() + 30000;
    for (let pid = appPidWithHome(this.driver.home); pid !== 0; pid = appPidWithHome(this.driver.home)) {
      if (Date.now() > deadline) {
        process.kill(pid, 'SIGKILL');
        throw new Error(`the app (pid ${pid}) still ran 30 s after its session ended`);
      }
      await sleep(50);
    }
  }
}
