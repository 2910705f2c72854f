// Reads a dog tag or the death screen, as recognised text in Russian, English or Chinese, into an
// encounter draft.

import type { Encounter } from '../journal/model';
import { draftQuality, shareOfChecks, type DraftQuality } from './fieldQuality';

export type EncounterField = 'nickname' | 'level' | 'faction' | 'weapon' | 'outcome';
export type Faction = NonNullable<Encounter['faction']>;
export type EncounterSource = 'dogtag' | 'death-screen';

export interface EncounterDraft {
  nickname: string;
  outcome: Encounter['outcome'];
  level?: number;
  prestige?: number;
  faction: Faction;
  weapon?: string;
  confidence: number;
  source: EncounterSource;
  rawText: string;
  quality: DraftQuality<EncounterField>;
}

export const MAX_NICKNAME = 32;

/** Only letters (Latin, Cyrillic, CJK), digits, "_", "-" and "." stay, at most 32 of them. */
export function cleanNickname(text: string): string {
  return [...text.replace(/[^A-Za-z\u0400-\u04FF\p{Script=Han}0-9_.-]/gu, '')].slice(0, MAX_NICKNAME).join('');
}

// Latin and Cyrillic markers stand as words ("ник" is not the end of "Механик"); Chinese is
// written without blanks, so its markers are found anywhere.
const SEPARATOR = String.raw`\s*[:\-：]?\s*`;
const marker = (words: string) =>
  `(?:${words
    .split('|')
    .map((word) => (/^\p{Script=Han}/u.test(word) ? word : String.raw`(?<![\p{L}\d])${word}(?![A-Za-z\u0400-\u04FF])`))
    .join('|')})`;
const NICKNAME_LABELLED = new RegExp(`${marker('nickname|name|ник|名称|昵称')}${SEPARATOR}(\\S+)`, 'iu');
// The word after the faction, unless it is the label of another field ("USEC Level 42").
const AFTER_FACTION = /(?<![\p{L}\d])(?:usec|bear)\s+(?!(?:level|lvl|prestige|уровень|престиж)(?!\p{L}))(\S{3,32})(?!\S)/iu;
const KILLER = new RegExp(`${marker('killed by|killer|убил|убит|被击杀者|击杀者')}${SEPARATOR}(\\S+)?`, 'iu');
const LEVEL = new RegExp(`${marker('уровень|level|lvl|等级')}\\D{0,3}?(\\d{1,3})(?!\\d)`, 'iu');
const PRESTIGE = new RegExp(`${marker('престиж|prestige|威望')}\\D{0,3}?(\\d{1,2})(?!\\d)`, 'iu');
const WEAPON = new RegExp(`${marker('оружие|weapon|武器')}${SEPARATOR}([^\\n]*)`, 'iu');

function factionOf(text: string): Faction {
  const upper = text.toUpperCase();
  if (upper.includes('USEC')) return 'USEC';
  return upper.includes('BEAR') ? 'BEAR' : 'UNKNOWN';
}

const numberOf = (pattern: RegExp, text: string) => {
  const found = pattern.exec(text)?.[1];
  return found === undefined ? undefined : Number(found);
};

function player(text: string) {
  const level = numberOf(LEVEL, text);
  const prestige = numberOf(PRESTIGE, text);
  return { faction: factionOf(text), ...(level === undefined ? {} : { level }), ...(prestige === undefined ? {} : { prestige }) };
}

export function parseDogtag(rawText: string): EncounterDraft {
  const found = NICKNAME_LABELLED.exec(rawText)?.[1] ?? AFTER_FACTION.exec(rawText)?.[1] ?? '';
  const nickname = cleanNickname(found);
  const { faction, ...figures } = player(rawText);
  const named = nickname.length >= 3;
  return {
    nickname,
    outcome: 'eliminated',
    ...figures,
    faction,
    confidence: shareOfChecks([named, figures.level !== undefined, faction !== 'UNKNOWN']),
    source: 'dogtag',
    rawText,
    quality: draftQuality<EncounterField>([
      ['nickname', named ? 95 : 10, 'nicknameMissing'],
      ['level', figures.level !== undefined ? 90 : 45, 'levelMissing'],
      ['faction', faction === 'UNKNOWN' ? 40 : 95, 'factionUnknown'],
    ]),
  };
}

export function parseDeathScreen(rawText: string): EncounterDraft {
  const killer = KILLER.exec(rawText);
  const nickname = cleanNickname(killer?.[1] ?? '');
  const weaponText = WEAPON.exec(rawText)?.[1]?.trim() ?? '';
  const weapon = weaponText.length >= 2 && weaponText.length <= 50 ? weaponText : undefined;
  const { faction, ...figures } = player(rawText);
  const named = nickname.length >= 3;
  return {
    nickname,
    outcome: 'killed-by',
    ...figures,
    faction,
    ...(weapon ? { weapon } : {}),
    confidence: shareOfChecks([named, killer !== null, weapon !== undefined]),
    source: 'death-screen',
    rawText,
    quality: draftQuality<EncounterField>([
      ['nickname', named ? 95 : 10, 'killerMissing'],
      ['weapon', weapon ? 85 : 50, 'weaponMissing'],
      ['outcome', killer ? 95 : 40, 'deathMarkerMissing'],
    ]),
  };
}

/** A draft the player fills in by hand. */
export function manualEncounter(source: EncounterSource): EncounterDraft {
  return {
    nickname: '',
    outcome: source === 'dogtag' ? 'eliminated' : 'killed-by',
    faction: 'UNKNOWN',
    confidence: 100,
    source,
    rawText: 'Entered manually',
    quality: draftQuality<EncounterField>([]),
  };
}
