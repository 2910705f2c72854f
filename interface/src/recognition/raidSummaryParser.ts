// Reads the game's post-raid summary, as recognised text in Russian, English or Chinese, into a
// raid draft.

import type { RaidResult } from '../journal/model';
import { draftQuality, shareOfChecks, type DraftQuality } from './fieldQuality';

export type RaidField = 'map' | 'result' | 'durationSec' | 'pmcKills' | 'experience';

export interface RaidDraft {
  /** The journal's (Russian) display name of the map. */
  map: string;
  result: RaidResult;
  durationSec: number;
  pmcKills: number;
  aiKills: number;
  experience: number;
  confidence: number;
  rawText: string;
  quality: DraftQuality<RaidField>;
}

export const UNKNOWN_MAP = 'Не определена';

/** Display name and the texts that identify it, tried in this order. */
const MAPS: readonly (readonly [string, readonly string[]])[] = [
  ['Таможня', ['таможня', 'customs', '海关']],
  ['Лес', ['лес', 'woods', '森林']],
  ['Берег', ['берег', 'shoreline', '海岸线']],
  ['Развязка', ['развязка', 'interchange', '立交桥']],
  ['Резерв', ['резерв', 'reserve', '储备站']],
  ['Маяк', ['маяк', 'lighthouse', '灯塔']],
  ['Улицы Таркова', ['улицы таркова', 'streets of tarkov', '塔科夫街区']],
  ['Эпицентр', ['эпицентр', 'ground zero', '中心区']],
  ['Лаборатория', ['лаборатория', 'the lab', 'laboratory', '实验室']],
  ['Завод', ['завод', 'factory', '工厂']],
];

/** The map names a raid draft may carry, besides UNKNOWN_MAP. */
export const RAID_MAPS: readonly string[] = MAPS.map(([name]) => name);

const escape = (text: string) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// Latin and Cyrillic names stand as whole words ("лес" is not the start of "лестница"); Chinese
// is written without blanks, so its names are found anywhere.
const wordPattern = (text: string) =>
  /^[\p{Script=Han}]/u.test(text) ? escape(text) : `(?<![\\p{L}\\d])${escape(text)}(?![\\p{L}\\d])`;

const MAP_PATTERNS = MAPS.map(([name, texts]) => [name, new RegExp(texts.map(wordPattern).join('|'), 'u')] as const);

// Stat labels that contain a result word: "PMC killed: 2" is a count, not a death.
const STAT_LABELS = /(?:pmcs?|ai|scavs?|bosses|boss|players?)\s*killed|killed\s*(?:pmcs?|ai|scavs?|bosses|players?)/gu;

const KILLED = /погиб|killed in action|killed|阵亡|战死/u;
const RUN_THROUGH = /проход|run.?through|匆匆逃离/u;

const PMC_LABELS = [/pmcs? killed/u, /убито pmc/u, /оперативников/u, /击杀\s*pmc/u];
// The Chinese total follows "击杀" but not the PMC count "击杀PMC".
const KILL_LABELS = [/убийств/u, /kills/u, /击杀(?!\s*pmc)/u];
const EXPERIENCE_LABELS = [/опыт/u, /experience/u, /exp/u, /经验/u];

const DURATION_LABELLED = /(?:время в рейде|raid time|duration|战局时间|突袭时间)\D{0,12}?(\d{1,2}):(\d{2})(?::(\d{2}))?(?!\d)/u;
const DURATION_ANYWHERE = /(?<![\d:])(\d{1,2}):(\d{2}):(\d{2})(?![\d:])/u;

/** The number after the first label found (at most 20 other characters between), blanks removed. */
function numberAfter(text: string, labels: readonly RegExp[]): number | null {
  for (const label of labels) {
    const match = new RegExp(`(?:${label.source})\\D{0,20}?(\\d[\\d \\u00a0]*)`, 'u').exec(text);
    if (match?.[1]) return Number(match[1].replace(/[ \u00a0]/g, ''));
  }
  return null;
}

function durationOf(text: string): number {
  const match = DURATION_LABELLED.exec(text) ?? DURATION_ANYWHERE.exec(text);
  if (!match) return 0;
  const [first, second, third] = [match[1], match[2], match[3]].map((part) => (part === undefined ? undefined : Number(part)));
  if (third !== undefined) return (first ?? 0) * 3600 + (second ?? 0) * 60 + third;
  return (first ?? 0) * 60 + (second ?? 0);
}

export function parseRaidSummary(rawText: string): RaidDraft {
  const text = rawText.toLowerCase().replace(/\|/g, 'i');
  const map = MAP_PATTERNS.find(([, pattern]) => pattern.test(text))?.[0];
  const resultText = text.replace(STAT_LABELS, ' ');
  const killed = KILLED.test(resultText);
  const runThrough = !killed && RUN_THROUGH.test(resultText);
  const result: RaidResult = killed ? 'killed' : runThrough ? 'run-through' : 'survived';
  const resultWord = killed || runThrough || /выжил|survived|存活|幸存/u.test(resultText);

  const pmcFound = numberAfter(text, PMC_LABELS);
  const pmcKills = pmcFound ?? 0;
  const kills = numberAfter(text, KILL_LABELS) ?? pmcKills;
  const experience = numberAfter(text, EXPERIENCE_LABELS) ?? 0;
  const durationSec = durationOf(text);

  return {
    map: map ?? UNKNOWN_MAP,
    result,
    durationSec,
    pmcKills,
    aiKills: Math.max(0, kills - pmcKills),
    experience,
    confidence: shareOfChecks([map !== undefined, durationSec > 0, experience > 0, resultWord]),
    rawText,
    quality: draftQuality<RaidField>([
      ['map', map ? 95 : 20, 'mapNotRecognized'],
      ['result', resultWord ? 95 : 45, 'resultInferred'],
      ['durationSec', durationSec > 0 ? 95 : 10, 'raidTimeMissing'],
      ['pmcKills', pmcFound !== null ? 90 : 55, 'pmcCountMissing'],
      ['experience', experience > 0 ? 90 : 35, 'experienceMissing'],
    ]),
  };
}
