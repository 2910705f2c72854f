// Season 1 availability: the Tour event unlocks traders and maps in stages. The reasons are kept
// in Russian and shown in the interface language.

import type { QuestProgress, Progression } from './progress';
import { questMaps, type QuestNode } from './questGraph';

/** Lower case, letters and digits only (any script). */
export function normalizeName(name: string): string {
  return name.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
}

// Traders are matched by their game id: display names differ between languages and sources.
const TRADER_IDS: Readonly<Record<string, string>> = {
  '54cb57776803fa99248b456e': 'therapist',
  '5ac3b934156ae10c4430e83c': 'ragman',
  '58330581ace78e27b8b10cee': 'skier',
  '5a7c2eca46aef81a7ca2145d': 'mechanic',
  '54cb50c76803fa8b248b4571': 'prapor',
  '5c0647fdd443bc2504c2d371': 'jaeger',
};

const MAP_ALIASES: Record<string, string> = {
  groundzero21: 'groundzero', groundzerotutorial: 'groundzero', эпицентр: 'groundzero', эпицентр21: 'groundzero',
  中心区: 'groundzero', 零号地区: 'groundzero',
  развязка: 'interchange', 立交桥: 'interchange',
  таможня: 'customs', 海关: 'customs',
  nightfactory: 'factory', завод: 'factory', ночнойзавод: 'factory', 工厂: 'factory', 夜间工厂: 'factory',
  лес: 'woods', 森林: 'woods',
  берег: 'shoreline', 海岸线: 'shoreline',
};

// A graph names few maps many times over: each name is normalised once.
function memoized(aliases: Record<string, string>): (name: string) => string {
  const known = new Map<string, string>();
  return (name) => {
    let canonical = known.get(name);
    if (canonical === undefined) {
      const key = normalizeName(name);
      canonical = aliases[key] ?? key;
      known.set(name, canonical);
    }
    return canonical;
  };
}

export const canonicalMap = memoized(MAP_ALIASES);

/** The trader's key in the stage table; a graph without trader ids falls back to the English name. */
export function canonicalTrader(node: Pick<QuestNode, 'trader' | 'trader_id'>): string {
  const id = (node.trader_id ?? '').toLowerCase();
  return TRADER_IDS[id] ?? (id === '' ? normalizeName(node.trader) : id);
}

export const TRADER_STAGES: readonly { label: string; unlocks: readonly string[] }[] = [
  { label: 'Старт: Терапевт и Барахольщик', unlocks: ['therapist', 'ragman'] },
  { label: 'После этапа «Тура»: Лыжник', unlocks: ['skier'] },
  { label: 'После этапа «Тура»: Механик', unlocks: ['mechanic'] },
  { label: 'После этапа «Тура»: Прапор', unlocks: ['prapor'] },
];

export const MAP_STAGES: readonly { label: string; unlocks: readonly string[] }[] = [
  { label: 'Старт: Эпицентр и Развязка', unlocks: ['groundzero', 'interchange'] },
  { label: 'Открыта Таможня', unlocks: ['customs'] },
  { label: 'Открыт Завод', unlocks: ['factory'] },
  { label: 'Открыт Лес', unlocks: ['woods'] },
  { label: 'Открыт Берег', unlocks: ['shoreline'] },
];

/** The quest whose completion (the letter on Woods) unlocks Jaeger. */
export const JAEGER_UNLOCK_QUEST = '5d2495a886f77425cd51e403';

export const REASON_JAEGER = 'Егерь открывается после выполнения «Поручения» с письмом на Лесу';
export const REASON_TRADER_STAGE = 'Торговец откроется на этапе «Тура»: ';
export const REASON_TRADER_UNCONFIRMED = 'Стартовая доступность этого торговца в сезоне 1 не подтверждена';
export const REASON_MAP_STAGE = 'Локация откроется позже по «Туру»: ';
export const REASON_MAP_UNCONFIRMED = 'Локация относится к ещё не подтверждённому этапу сезона 1';

function stageOf(stages: typeof TRADER_STAGES, key: string): number {
  return stages.findIndex((stage) => stage.unlocks.includes(key));
}

export interface SeasonContext {
  progression: Pick<Progression, 'tourTraderStage' | 'tourMapStage' | 'additionalTradersUnlocked' | 'additionalMapsUnlocked'>;
  records: Readonly<Record<string, QuestProgress>>;
}

function jaegerUnlocked(context: SeasonContext): boolean {
  return context.records[JAEGER_UNLOCK_QUEST]?.status === 'completed';
}

export function isMapAvailable(map: string, context: SeasonContext): boolean {
  const stage = stageOf(MAP_STAGES, canonicalMap(map));
  return stage >= 0 ? stage <= context.progression.tourMapStage : context.progression.additionalMapsUnlocked;
}

/** Why the season does not allow the quest yet; empty when it is available. */
export function seasonReasons(node: QuestNode, context: SeasonContext): string[] {
  const { progression } = context;
  const reasons: string[] = [];
  const trader = canonicalTrader(node);
  const traderStage = stageOf(TRADER_STAGES, trader);
  if (trader === 'jaeger') {
    if (!jaegerUnlocked(context)) reasons.push(REASON_JAEGER);
  } else if (traderStage > progression.tourTraderStage) {
    reasons.push(`${REASON_TRADER_STAGE}${TRADER_STAGES[traderStage]?.label ?? ''}`);
  } else if (traderStage < 0 && !progression.additionalTradersUnlocked && node.prerequisites.length === 0) {
    reasons.push(REASON_TRADER_UNCONFIRMED);
  }

  const maps = questMaps(node);
  if (maps.length > 0) {
    const stages = maps.map((map) => stageOf(MAP_STAGES, canonicalMap(map)));
    const unlocked = stages.some((stage) => stage >= 0 && stage <= progression.tourMapStage);
    if (!unlocked) {
      const staged = stages.filter((stage) => stage >= 0);
      if (staged.length > 0) reasons.push(`${REASON_MAP_STAGE}${MAP_STAGES[Math.min(...staged)]?.label ?? ''}`);
      else if (!progression.additionalMapsUnlocked) reasons.push(REASON_MAP_UNCONFIRMED);
    }
  }
  return reasons;
}

type Translations = Readonly<Record<string, readonly [en: string, zh: string]>>;

const REASON_TRANSLATIONS: Translations = {
  [REASON_JAEGER]: ['Jaeger opens once "Introduction" is done: the letter on Woods', '完成“引荐”任务（森林中的信件）后开放猎人'],
  [REASON_TRADER_STAGE]: ['The trader opens at a stage of the Tour: ', '该商人将在“巡回”阶段开放：'],
  [REASON_TRADER_UNCONFIRMED]: ['Whether this trader is open from the start of season 1 is not confirmed', '该商人是否在第 1 赛季开局即开放尚未确认'],
  [REASON_MAP_STAGE]: ['The location opens later in the Tour: ', '该地图将在“巡回”后续阶段开放：'],
  [REASON_MAP_UNCONFIRMED]: ['The location belongs to a season 1 stage not confirmed yet', '该地图属于第 1 赛季尚未确认的阶段'],
};

const STAGE_TRANSLATIONS: Translations = {
  'Старт: Терапевт и Барахольщик': ['Start: Therapist and Ragman', '开局：医生和服装商'],
  'После этапа «Тура»: Лыжник': ['After a Tour stage: Skier', '“巡回”阶段之后：滑雪者'],
  'После этапа «Тура»: Механик': ['After a Tour stage: Mechanic', '“巡回”阶段之后：机械师'],
  'После этапа «Тура»: Прапор': ['After a Tour stage: Prapor', '“巡回”阶段之后：普拉波尔'],
  'Старт: Эпицентр и Развязка': ['Start: Ground Zero and Interchange', '开局：中心区和立交桥'],
  'Открыта Таможня': ['Customs opens', '海关开放'],
  'Открыт Завод': ['Factory opens', '工厂开放'],
  'Открыт Лес': ['Woods opens', '森林开放'],
  'Открыт Берег': ['Shoreline opens', '海岸线开放'],
};

function translated(table: Translations, text: string, locale: 'en' | 'zh'): string {
  const pair = table[text];
  return pair ? pair[locale === 'en' ? 0 : 1] : text;
}

/** A stage of the Tour's tables in the interface language (the labels are kept in Russian). */
export function seasonStageText(label: string, locale: 'ru' | 'en' | 'zh'): string {
  return locale === 'ru' ? label : translated(STAGE_TRANSLATIONS, label, locale);
}

/** A reason of `seasonReasons` in the interface language (the reasons are kept in Russian). */
export function seasonReasonText(reason: string, locale: 'ru' | 'en' | 'zh'): string {
  if (locale === 'ru') return reason;
  for (const prefix of [REASON_TRADER_STAGE, REASON_MAP_STAGE]) {
    if (reason.startsWith(prefix)) {
      return translated(REASON_TRANSLATIONS, prefix, locale) + translated(STAGE_TRANSLATIONS, reason.slice(prefix.length), locale);
    }
  }
  return translated(REASON_TRANSLATIONS, reason, locale);
}
