import { describe, expect, it } from 'vitest';
import { cleanNickname, manualEncounter, parseDeathScreen, parseDogtag } from './encounterParsers';
import { parseRaidSummary, UNKNOWN_MAP } from './raidSummaryParser';
import { screenTextFor } from './screenText';

describe('raid summary parser', () => {
  it('reads a mixed summary whose PMC label is Russian', () => {
    const draft = parseRaidSummary('CUSTOMS\nSurvived\nRaid time 32:15\nExperience 12 450\nУбито оперативников: 2\nKills 5');
    expect(draft).toMatchObject({
      map: 'Таможня', result: 'survived', durationSec: 1935, experience: 12450, pmcKills: 2, aiKills: 3, confidence: 100,
    });
    expect(draft.quality.requiresConfirmation).toBe(false);
    expect(draft.quality.reasons).toEqual([]);
  });

  // A stat label that contains a result word is not the result.
  it.each([
    ['en', 'Woods\nSURVIVED\nRaid time 41:02\nPMC killed: 2\nKills: 7\nExperience: 9 800', 'Лес', 'survived', 2, 5],
    ['en, plural label', 'Reserve\nSurvived\nPMCs killed 3\nExperience 4000\nDuration 1:02:03', 'Резерв', 'survived', 3, 0],
    ['en, killed', 'Factory\nKilled in action\nPMC killed: 1\nKills 4\nExperience 1200\nRaid time 05:40', 'Завод', 'killed', 1, 3],
    ['en, run through', 'Shoreline\nRun Through\nPMC killed: 1\nExperience 300\nRaid time 06:00', 'Берег', 'run-through', 1, 0],
    ['ru', 'Развязка\nВыжил\nВремя в рейде 25:00\nУбито PMC: 2\nУбийств: 6\nОпыт: 15 200', 'Развязка', 'survived', 2, 4],
    ['ru, killed', 'Маяк\nПогиб\nВремя в рейде 12:00\nУбито PMC: 2\nОпыт 700', 'Маяк', 'killed', 2, 0],
    ['zh', '海关\n存活\n战局时间 30:00\n击杀PMC：2\n击杀：5\n经验：8000', 'Таможня', 'survived', 2, 3],
    ['zh, killed', '实验室\n阵亡\n突袭时间 10:00\n击杀PMC：1\n经验：500', 'Лаборатория', 'killed', 1, 0],
  ])('%s', (_language, text, map, result, pmcKills, aiKills) => {
    expect(parseRaidSummary(text)).toMatchObject({ map, result, pmcKills, aiKills });
  });

  it('a killed word wins over run through', () => {
    expect(parseRaidSummary('Killed in action. Run-through').result).toBe('killed');
    expect(parseRaidSummary('run through').result).toBe('run-through');
  });

  it('finds a map only as a whole word, reads a bar as i, and takes a stand-alone h:mm:ss', () => {
    expect(parseRaidSummary('Завод\nлестница 1:02:03').map).toBe('Завод');
    expect(parseRaidSummary('Завод\nлестница 1:02:03').durationSec).toBe(3723);
    expect(parseRaidSummary('L|GHTHOUSE').map).toBe('Маяк');
    expect(parseRaidSummary('The Lab').map).toBe('Лаборатория');
  });

  it('an unreadable text is a draft that needs every field checked', () => {
    const draft = parseRaidSummary('####');
    expect(draft).toMatchObject({ map: UNKNOWN_MAP, result: 'survived', durationSec: 0, pmcKills: 0, aiKills: 0, experience: 0, confidence: 0 });
    expect(draft.quality.fields).toEqual({
      map: { confidence: 20, reason: 'mapNotRecognized', requiresConfirmation: true },
      result: { confidence: 45, reason: 'resultInferred', requiresConfirmation: true },
      durationSec: { confidence: 10, reason: 'raidTimeMissing', requiresConfirmation: true },
      pmcKills: { confidence: 55, reason: 'pmcCountMissing', requiresConfirmation: true },
      experience: { confidence: 35, reason: 'experienceMissing', requiresConfirmation: true },
    });
    expect(draft.quality.reasons.map(screenTextFor('ru'))).toEqual([
      'Карта не распознана', 'Результат выведен без явной метки', 'Время рейда не найдено', 'Число PMC не найдено явно', 'Опыт не найден',
    ]);
  });
});

describe('dog tag parser', () => {
  it.each([
    ['en', 'USEC\nNickname: Kestrel_One\nLevel 42', 'Kestrel_One', 42, 'USEC'],
    ['ru', 'BEAR\nНик: Волк-77\nУровень: 15\nПрестиж 2', 'Волк-77', 15, 'BEAR'],
    ['zh', '昵称：夜鹰.9\n等级 30\nUSEC', '夜鹰.9', 30, 'USEC'],
    ['after the faction', 'BEAR Lynx-77 lvl 7', 'Lynx-77', 7, 'BEAR'],
  ])('%s', (_language, text, nickname, level, faction) => {
    const draft = parseDogtag(text);
    expect(draft).toMatchObject({ nickname, level, faction, outcome: 'eliminated', source: 'dogtag', confidence: 100 });
    expect(draft.quality.requiresConfirmation).toBe(false);
  });

  it('reads the prestige and no level word inside another word', () => {
    expect(parseDogtag('Ник: Volk Уровень 15 Престиж 2')).toMatchObject({ level: 15, prestige: 2 });
    expect(parseDogtag('Механик 12').nickname).toBe('');
  });

  it('a tag without a readable nickname needs the nickname confirmed', () => {
    const draft = parseDogtag('USEC\nLevel 42\n@@');
    expect(draft).toMatchObject({ nickname: '', level: 42, faction: 'USEC', confidence: 67 });
    expect(draft.quality.reasons).toEqual(['nicknameMissing']);
  });

  it('an unknown faction and a missing level need checking', () => {
    expect(parseDogtag('Nickname: Nightjar').quality.reasons).toEqual(['levelMissing', 'factionUnknown']);
  });

  it('keeps only letters, digits and _ - . in at most 32 characters', () => {
    expect(cleanNickname('«Kest@rel_One»!')).toBe('Kestrel_One');
    expect(cleanNickname('x'.repeat(40))).toHaveLength(32);
  });
});

describe('death screen parser', () => {
  it.each([
    ['en', 'Killed by: ColdHarbor\nWeapon: AK-74N 5.45x39\nUSEC Level 33', 'ColdHarbor', 'AK-74N 5.45x39', 'USEC'],
    ['ru', 'Убит: Волк_Старший\nОружие: СВД\nBEAR Уровень 50', 'Волк_Старший', 'СВД', 'BEAR'],
    ['zh', '击杀者：冷港湾\n武器：M4A1\n等级 20', '冷港湾', 'M4A1', 'UNKNOWN'],
  ])('%s', (_language, text, nickname, weapon, faction) => {
    const draft = parseDeathScreen(text);
    expect(draft).toMatchObject({ nickname, weapon, faction, outcome: 'killed-by', source: 'death-screen', confidence: 100 });
    expect(draft.quality.requiresConfirmation).toBe(false);
  });

  it('without a marker or weapon the draft says why', () => {
    const draft = parseDeathScreen('Tumbleweed\nWeapon: X');
    expect(draft).toMatchObject({ nickname: '', confidence: 0 });
    expect(draft.weapon).toBeUndefined();
    expect(draft.quality.reasons).toEqual(['killerMissing', 'weaponMissing', 'deathMarkerMissing']);
  });
});

it('a manual entry is an empty, sure draft of the tab', () => {
  expect(manualEncounter('death-screen')).toMatchObject({
    nickname: '', outcome: 'killed-by', faction: 'UNKNOWN', confidence: 100, source: 'death-screen', rawText: 'Entered manually',
  });
  expect(manualEncounter('dogtag').outcome).toBe('eliminated');
});
