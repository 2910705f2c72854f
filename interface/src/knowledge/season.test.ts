import { describe, expect, it } from 'vitest';
import { defaultProgression, type Progression, type QuestProgress } from './progress';
import {
  isMapAvailable, JAEGER_UNLOCK_QUEST, MAP_STAGES, REASON_JAEGER, REASON_MAP_STAGE, REASON_MAP_UNCONFIRMED, REASON_TRADER_STAGE,
  REASON_TRADER_UNCONFIRMED, seasonReasonText, seasonReasons, seasonStageText, TRADER_STAGES,
} from './season';
import { objective, quest } from './testGraph';

const completed: QuestProgress = { status: 'completed', bookmarked: false, note: '', objectives: {}, updatedAt: '' };

function context(partial: Partial<Progression> = {}, records: Record<string, QuestProgress> = {}) {
  return { progression: { ...defaultProgression(), ...partial }, records };
}

const THERAPIST = '54cb57776803fa99248b456e';
const PRAPOR = '54cb50c76803fa8b248b4571';
const JAEGER = '5c0647fdd443bc2504c2d371';
const PEACEKEEPER = '5935c25fb3acc3127c3d8cd9';

describe('season availability', () => {
  it.each([
    ['a start trader on a start map is available', quest('a', { trader: 'Therapist', map: 'Interchange' }), {}, []],
    ['Russian map names go through the aliases', quest('a', { trader: 'Барахольщик', trader_id: '5ac3b934156ae10c4430e83c', map: 'Эпицентр' }), {}, []],
    // The service's Chinese names; the trader is known by its id whatever it is called.
    ['a start trader by id under any name', quest('a', { trader: '医生', trader_id: THERAPIST, map: '立交桥' }), {}, []],
    ['a later trader by id under a start trader\'s name', quest('a', { trader: '治疗师', trader_id: PRAPOR, map: '立交桥' }), {},
      [`${REASON_TRADER_STAGE}После этапа «Тура»: Прапор`]],
    ['Jaeger before the letter', quest('a', { trader: '猎人', trader_id: JAEGER.toUpperCase(), map: 'Ground Zero 21+' }), {}, [REASON_JAEGER]],
    ['an unstaged trader id is unconfirmed', quest('a', { trader: 'Therapist', trader_id: PEACEKEEPER, map: 'Interchange' }), {},
      [REASON_TRADER_UNCONFIRMED]],
    ['a later trader names its stage', quest('a', { trader: 'Mechanic', map: 'Interchange' }), {},
      [`${REASON_TRADER_STAGE}После этапа «Тура»: Механик`]],
    ['the trader stage reached unlocks it', quest('a', { trader: 'Mechanic', map: 'Interchange' }), { tourTraderStage: 2 }, []],
    ['an unstaged trader without prerequisites is unconfirmed', quest('a', { trader: 'Peacekeeper', map: 'Interchange' }), {},
      [REASON_TRADER_UNCONFIRMED]],
    ['an unstaged trader with prerequisites passes', quest('a', { trader: 'Peacekeeper', map: 'Interchange', prerequisites: ['x'] }), {}, []],
    ['additional traders lift the unconfirmed trader', quest('a', { trader: 'Peacekeeper', map: 'Interchange' }),
      { additionalTradersUnlocked: true }, []],
    ['the lowest stage among the quest maps is named', quest('a', { trader: 'Ragman', map: 'Woods', objectives: [objective({ maps: ['Night Factory'] })] }),
      {}, [`${REASON_MAP_STAGE}Открыт Завод`]],
    ['one unlocked map among several is enough', quest('a', { trader: 'Ragman', map: 'Woods', objectives: [objective({ maps: ['Interchange'] })] }),
      {}, []],
    ['only unstaged maps are unconfirmed', quest('a', { trader: 'Ragman', map: 'Lighthouse' }), {}, [REASON_MAP_UNCONFIRMED]],
    ['unless additional maps are on', quest('a', { trader: 'Ragman', map: 'Lighthouse' }), { additionalMapsUnlocked: true }, []],
    ['trader and map reasons together', quest('a', { trader: 'Prapor', map: 'Shoreline' }), {},
      [`${REASON_TRADER_STAGE}После этапа «Тура»: Прапор`, `${REASON_MAP_STAGE}Открыт Берег`]],
    ['a quest without maps has no map reason', quest('a', { trader: 'Therapist' }), {}, []],
  ])('%s', (_name, node, progression, expected) => {
    expect(seasonReasons(node, context(progression))).toEqual(expected);
  });

  it('the letter quest completed unlocks Jaeger', () => {
    const node = quest('a', { trader: 'Jaeger', map: 'Interchange' });
    expect(seasonReasons(node, context({}, { [JAEGER_UNLOCK_QUEST]: completed }))).toEqual([]);
  });

  it.each([
    ['Customs', { tourMapStage: 1 }, true],
    ['Customs', {}, false],
    ['Lighthouse', {}, false],
    ['Lighthouse', { additionalMapsUnlocked: true }, true],
  ])('map %s with %j available: %s', (map, progression, expected) => {
    expect(isMapAvailable(map, context(progression))).toBe(expected);
  });
});

describe('season reasons in the interface language', () => {
  it.each([
    ['ru', REASON_MAP_UNCONFIRMED, REASON_MAP_UNCONFIRMED],
    ['en', `${REASON_TRADER_STAGE}После этапа «Тура»: Прапор`, 'The trader opens at a stage of the Tour: After a Tour stage: Prapor'],
    ['zh', `${REASON_MAP_STAGE}Открыта Таможня`, '该地图将在“巡回”后续阶段开放：海关开放'],
    ['en', REASON_MAP_UNCONFIRMED, 'The location belongs to a season 1 stage not confirmed yet'],
    ['en', 'a reason from elsewhere', 'a reason from elsewhere'],
  ] as const)('%s: %s', (locale, reason, shown) => {
    expect(seasonReasonText(reason, locale)).toBe(shown);
  });

  it('names every stage of both tables in each language, Russian as kept', () => {
    for (const stage of [...TRADER_STAGES, ...MAP_STAGES]) {
      expect(seasonStageText(stage.label, 'ru')).toBe(stage.label);
      for (const locale of ['en', 'zh'] as const) expect(seasonStageText(stage.label, locale)).not.toBe(stage.label);
    }
  });
});
