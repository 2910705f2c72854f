// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { DEFAULT_PREFERENCES } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { summarizeScans } from '../recognition/diagnostics';
import { folderInUse, gameLogErrorText, gameLogStatusLine } from './gameLog';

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

describe('game-log folder field', () => {
  it.each([
    ['no status', null, ''],
    ['nothing found', { configuredDirectory: null, directories: [], files: 0 }, ''],
    ['detected only', { configuredDirectory: null, directories: ['/games/EFT/Logs'], files: 2 }, '/games/EFT/Logs'],
    ['set by the player', { configuredDirectory: '/b', directories: ['/a/Logs', '/b'], files: 3 }, '/b'],
  ])('%s', (_case, status, field) => {
    expect(folderInUse(status)).toBe(field);
  });

  it('names a refused path in words, keeps other errors and has a text for none', () => {
    usePreferences.setState({ ...DEFAULT_PREFERENCES, locale: 'en' });
    expect(gameLogErrorText('logs_directory_not_found')).toBe('There is no folder at this path');
    expect(gameLogErrorText(new Error('Permission denied'))).toBe('Permission denied');
    expect(gameLogErrorText(undefined)).toBe('Folder not found or unavailable');
    usePreferences.setState({ locale: 'ru' });
    expect(gameLogErrorText('logs_directory_not_found')).toBe('По этому пути нет папки');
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
