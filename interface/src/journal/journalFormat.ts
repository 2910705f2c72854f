// Number, date and label formatting shared by the journal screens.

import { formatFixed } from '../shell/i18n/numbers';
import type { DataQuality, RaidResult } from './model';
import type { JournalTextKey } from './journalText';

export const RESULT_LABEL: Readonly<Record<RaidResult, JournalTextKey>> = {
  survived: 'resultSurvived',
  killed: 'resultKilled',
  'run-through': 'resultRunThrough',
};

/** The dashboard shows recognised raids as OCR and every other source as confirmed. */
export function qualityLabel(quality: DataQuality): JournalTextKey {
  return quality === 'ocr' ? 'qualityOcr' : 'qualityConfirmed';
}

/** Two decimals in the language's form: "4.50", "4,50". */
export function fixed2(value: number, tag: string): string {
  return formatFixed(value, tag, 2);
}

/** "+" for zero and positive values, and for negative ones that round to zero. */
export function signed(value: number, digits: number, tag: string): string {
  const text = formatFixed(value, tag, digits);
  return value >= 0 || text === formatFixed(-0, tag, digits) ? `+${text.replace(/^-/, '')}` : text;
}

// Formatters are costly to create and a journal shows thousands of dates.
const dateFormats = new Map<string, Intl.DateTimeFormat>();
function cachedFormat(key: string, make: () => Intl.DateTimeFormat): Intl.DateTimeFormat {
  let format = dateFormats.get(key);
  if (!format) {
    format = make();
    dateFormats.set(key, format);
  }
  return format;
}

export function formatDate(iso: string, tag: string): string {
  return cachedFormat(`date:${tag}`, () => new Intl.DateTimeFormat(tag, { day: '2-digit', month: 'long', year: 'numeric' })).format(new Date(iso));
}

export function formatTime(iso: string, tag: string): string {
  return cachedFormat(`time:${tag}`, () => new Intl.DateTimeFormat(tag, { hour: '2-digit', minute: '2-digit', hour12: false })).format(new Date(iso));
}

/** A short date for chart axes: "13 May", "13 мая", "5月13日". */
export function formatDayMonth(iso: string, tag: string): string {
  const at = new Date(iso);
  if (Number.isNaN(at.getTime())) return '';
  return cachedFormat(`day:${tag}`, () => new Intl.DateTimeFormat(tag, { day: 'numeric', month: 'short' })).format(at);
}

/** Labels of a chart's time axis: hours and minutes when the points from `first` to `last` fall on one day, else day and month. */
export function axisTimeLabel(first: string, last: string, tag: string): (iso: string) => string {
  const oneDay = new Date(first).toDateString() === new Date(last).toDateString();
  return oneDay ? (iso) => (Number.isNaN(Date.parse(iso)) ? '' : formatTime(iso, tag)) : (iso) => formatDayMonth(iso, tag);
}
