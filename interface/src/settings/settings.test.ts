import { describe, expect, it } from 'vitest';
import { summarizeScans } from '../recognition/diagnostics';
import { gameLogStatusLine } from './gameLog';

const labels = { files: 'Log files', unavailable: 'Folder not found or unavailable' };

describe('game-log status line', () => {
  it.each([
    ['no status', null, 'Folder not found or unavailable'],
    ['nothing found', { configuredDirectory: null, directories: [], files: 0 }, 'Log files: 0'],
    [
      'two folders',
      { configuredDirectory: '/b', directories: ['/a/Logs', '/b'], files: 3 },
      'Log files: 3 · /a/Logs · /b',
    ],
  ])('%s', (_case, status, line) => {
    expect(gameLogStatusLine(status, labels)).toBe(line);
  });
});

describe('scan summary', () => {
  it('averages durations, rounds the matched share and keeps the newest scan', () => {
    const newest = { totalMs: 101, catalogSize: 3000, regions: 3, matched: 2, unknown: 1 };
    const summary = summarizeScans([newest, { totalMs: 200, catalogSize: 2900, regions: 0, matched: 0, unknown: 0 }]);
    expect(summary).toEqual({ scans: 2, averageMs: 151, matchRate: 67, last: newest });
    expect(summarizeScans([])).toEqual({ scans: 0, averageMs: 0, matchRate: 0, last: null });
  });
});
