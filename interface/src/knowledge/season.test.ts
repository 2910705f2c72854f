import { describe, expect, it } from 'vitest';
import { defaultProgression, type Progression, type QuestProgress } from './progress';
import {
  isMapAvailable, JAEGER_UNLOCK_QUEST, REASON_JAEGER, REASON_MAP_STAGE, REASON_MAP_UNCONFIRMED, REASON_TRADER_STAGE,
  REASON_TRADER_UNCONFIRMED, seasonReasonText, seasonReasons,
} from './season';
import { objective, quest } from './testGraph';

const completed: QuestProgress = { status: 'completed', bookmarked: false, note: '', objectives: {}, updatedAt: '' };

function context(partial: Partial<Progression> = {}, records: Record<string, QuestProgress> = {}) {
  return { progression: { ...defaultProgression(), ...partial }, records };
}

describe('season availability', () => {
  it.each([
    ['a start trader on a start map is available', quest('a', { trader: 'Therapist', map: 'Interchange' }), {}, []],
    ['Russian names go through the aliases', quest('a', { trader: 'Барахольщик', map: 'Эпицентр' }), {}, []],
    ['Jaeger before the letter', quest('a', { trader: 'Егерь', map: 'Ground Zero 21+' }), {}, [REASON_JAEGER]],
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
});
