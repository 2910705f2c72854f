// A game log folder as the game writes it, and waiting until the app's log watcher follows a file.
import { appendFileSync, mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';

const GAME_VERSION = '0.14.6.0.29862';
const STAMP = '2024.05.13_15-58-27';

export const logLine = (text) => `2024-05-13 16:01:02.345|${GAME_VERSION}|Info|${text}\n`;

/** A dated log folder below `logs` with the application log's first line; gives the log's path. */
export function writeGameLog(logs) {
  const folder = path.join(logs, `log_${STAMP}_${GAME_VERSION}`);
  mkdirSync(folder, { recursive: true });
  const logFile = path.join(folder, `${STAMP}_${GAME_VERSION} application_000.log`);
  writeFileSync(logFile, logLine('application|Application version: 0.14.6'));
  return logFile;
}

const probeEvents = (home) => home.diagnostics().filter((entry) => entry === 'game_log_event/task_changed:-').length;

/**
 * Waits until the app's log watcher follows `logFile`: the watcher skips what a file holds when it
 * first sees it, so lines written before that are never reported. A quest line without a quest id
 * (an event the interface ignores) is appended until the watcher reports one.
 */
export async function whenFollowed(home, logFile, timeoutMs = 60000) {
  const before = probeEvents(home);
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    appendFileSync(logFile, logLine('application|TaskStarted probe'));
    for (const until = Date.now() + 2000; Date.now() < until; await sleep(100)) {
      if (probeEvents(home) > before) return;
    }
  }
  throw new Error(`the log watcher did not follow ${logFile}`);
}
