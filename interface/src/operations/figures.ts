// The operations centre's figures: the briefing's checklist and risks, next quests by score, the
// inventory decision list, the derived alerts and the data-quality counts. Framework-free.

import type { CatalogItem } from '../accounting/catalogItem';
import type { Planning, QuestProgress } from '../knowledge/progress';
import { questMaps, type QuestGraph, type QuestNode } from '../knowledge/questGraph';
import type { ActiveCraft } from '../knowledge/planning';
import { findNamedMap } from '../knowledge/worldLayers';
import type { OperationsMap } from './operationsLoad';
import type { OperationsData } from './operationsState';

type Records = Readonly<Record<string, QuestProgress>>;

const requiredOf = (objective: QuestNode['objectives'][number]) => objective.required_count ?? 1;

/** Quest statuses the briefing treats as in play. */
export const ACTIVE_STATUSES = new Set(['active', 'planned', 'ready']);

/** Whether a quest lies on the chosen map; with no map chosen, every quest does. */
export function questOnMap(node: QuestNode, map: string): boolean {
  return !map || questMaps(node).includes(map);
}

/** The objectives of a quest that a raid on the chosen map can do. */
export function objectivesOnMap(node: QuestNode, map: string): QuestNode['objectives'] {
  return node.objectives.filter((objective) => !objective.maps.length || !map || objective.maps.includes(map));
}

/** The raid checklist: the chosen quests and, with a map chosen, the quests in play on it; with a map chosen, only quests on it. */
export function briefingChecklist(nodes: readonly QuestNode[], records: Records, selectedQuestIds: readonly string[], map: string): QuestNode[] {
  return nodes.filter(
    (node) => (selectedQuestIds.includes(node.id) || (!!map && ACTIVE_STATUSES.has(records[node.id]?.status ?? ''))) && questOnMap(node, map),
  );
}

/** Every item the checklist's objectives on the map name, with the sum of their required counts. */
export function itemsToBring(checklist: readonly QuestNode[], map: string): Map<string, number> {
  const bring = new Map<string, number>();
  for (const node of checklist)
    for (const objective of objectivesOnMap(node, map))
      for (const itemId of objective.item_ids) bring.set(itemId, (bring.get(itemId) ?? 0) + requiredOf(objective));
  return bring;
}

const DANGER_WORDS = /убить|уничтож|найти|выжить|kill|find|survive|eliminate|击杀|找到|存活/i;

/** Up to 8 objective descriptions on the map that ask to kill, find or survive. */
export function locationDangers(nodes: readonly QuestNode[], map: string): string[] {
  return nodes
    .filter((node) => questOnMap(node, map))
    .flatMap((node) => node.objectives.map((objective) => objective.description))
    .filter((text) => DANGER_WORDS.test(text))
    .slice(0, 8);
}

export interface NextQuest {
  node: QuestNode;
  unlocks: number;
  raids: number;
  score: number;
}

/** Quests open to the player now, best score first, then by name; the first 12. */
export function nextQuests(graph: Pick<QuestGraph, 'nodes' | 'edges'>, records: Records, level: number, available: (node: QuestNode) => boolean): NextQuest[] {
  const done = (id: string) => records[id]?.status === 'completed';
  const unlocks = new Map<string, number>();
  for (const edge of graph.edges) unlocks.set(edge.source, (unlocks.get(edge.source) ?? 0) + 1);
  return graph.nodes
    .filter((node) => !done(node.id) && node.prerequisites.every(done) && (node.min_player_level ?? 0) <= level && available(node))
    .map((node) => {
      const count = unlocks.get(node.id) ?? 0;
      const raids = Math.max(1, Math.ceil(node.objectives.reduce((total, objective) => total + requiredOf(objective), 0) / 10));
      const score = 100 * count + Math.min(node.experience / 100, 80) + (records[node.id]?.bookmarked ? 60 : 0) - 5 * Math.max(0, raids - 1);
      return { node, unlocks: count, raids, score };
    })
    .sort((a, b) => b.score - a.score || a.node.name.localeCompare(b.node.name))
    .slice(0, 12);
}

export type Decision = 'collect' | 'keep' | 'sell';

export interface InventoryRow {
  itemId: string;
  required: number;
  owned: number;
  remaining: number;
  decision: Decision;
  reasons: string[];
}

export interface ExtraNeed {
  itemId: string;
  count: number;
  reason: string;
}

const DECISION_ORDER: Record<Decision, number> = { collect: 0, keep: 1, sell: 2 };

/** Every required or owned item with what to do with it: collect, keep, then sell. */
export function inventoryDecisions(
  quests: readonly QuestNode[],
  records: Records,
  planning: Pick<Planning, 'favorites' | 'inventoryCounts'>,
  extra: readonly ExtraNeed[],
  favoriteReason: string,
): InventoryRow[] {
  const rows = new Map<string, { required: number; reasons: string[] }>();
  const add = (itemId: string, count: number, reason: string) => {
    const row = rows.get(itemId) ?? { required: 0, reasons: [] };
    row.required += count;
    row.reasons.push(reason);
    rows.set(itemId, row);
  };
  for (const quest of quests) {
    const record = records[quest.id];
    if (!record || !(record.status === 'active' || record.status === 'planned' || record.bookmarked)) continue;
    for (const objective of quest.objectives) for (const itemId of objective.item_ids) add(itemId, requiredOf(objective), quest.name);
  }
  for (const itemId of planning.favorites) add(itemId, 0, favoriteReason);
  for (const need of extra) add(need.itemId, need.count, need.reason);
  for (const [itemId, owned] of Object.entries(planning.inventoryCounts)) if (owned > 0 && !rows.has(itemId)) rows.set(itemId, { required: 0, reasons: [] });
  return [...rows.entries()]
    .map(([itemId, { required, reasons }]) => {
      const owned = Math.max(0, planning.inventoryCounts[itemId] ?? 0);
      const remaining = Math.max(0, required - owned);
      const decision: Decision = remaining > 0 ? 'collect' : required > 0 ? 'keep' : 'sell';
      return { itemId, required, owned, remaining, decision, reasons };
    })
    .sort((a, b) => DECISION_ORDER[a.decision] - DECISION_ORDER[b.decision]);
}

export interface OperationsEvent {
  id: string;
  channel: keyof OperationsData['alertPreferences'];
  title: string;
  body: string;
}

export interface EventInputs {
  ops: Pick<OperationsData, 'watches' | 'lastPatchId' | 'lastGraphRevision' | 'alertPreferences'>;
  activeCrafts: readonly ActiveCraft[];
  price: (itemId: string) => number;
  itemName: (itemId: string) => string;
  newestPatch: { id: number; version: string; changeCount: number; relevant: number } | null;
  graphRevision: string | null;
  nowMs: number;
  texts: { craftDone: string; priceReached: string; patch: string; patchBody: string; graphUpdated: string; revision: string };
  formatAmount: (value: number) => string;
}

/** The events of the channels that are on, computed afresh. */
export function operationsEvents(inputs: EventInputs): OperationsEvent[] {
  const { ops, texts } = inputs;
  const events: OperationsEvent[] = [];
  for (const craft of inputs.activeCrafts) {
    if (Date.parse(craft.finishesAt) <= inputs.nowMs) events.push({ id: `craft:${craft.id}`, channel: 'crafts', title: texts.craftDone, body: craft.name });
  }
  for (const watch of ops.watches) {
    const price = inputs.price(watch.itemId);
    if (watch.direction === 'above' ? price >= watch.threshold : price <= watch.threshold) {
      events.push({
        id: `price:${watch.itemId}:${watch.direction}:${watch.threshold}`,
        channel: 'prices',
        title: texts.priceReached,
        body: `${inputs.itemName(watch.itemId)}: ₽ ${inputs.formatAmount(price)}`,
      });
    }
  }
  const patch = inputs.newestPatch;
  if (patch && patch.id > (ops.lastPatchId ?? 0)) {
    events.push({ id: `patch:${patch.id}`, channel: 'patches', title: `${texts.patch} ${patch.version}`, body: `${patch.changeCount}${texts.patchBody}${patch.relevant}` });
  }
  if (ops.lastGraphRevision !== null && inputs.graphRevision !== null && ops.lastGraphRevision !== inputs.graphRevision) {
    events.push({ id: `graph:${inputs.graphRevision}`, channel: 'system', title: texts.graphUpdated, body: `${texts.revision} ${inputs.graphRevision}` });
  }
  return events.filter((event) => ops.alertPreferences[event.channel]);
}

export interface QualityCounts {
  quests: number;
  items: number;
  partial: number;
  noLevel: number;
  objectivesWithoutId: number;
  itemsWithoutIcon: number;
  itemsWithoutPrice: number;
  withheldPatches: number;
}

export function qualityCounts(graph: Pick<QuestGraph, 'nodes'>, catalogue: readonly CatalogItem[], withheldPatches: number): QualityCounts {
  return {
    quests: graph.nodes.length,
    items: catalogue.length,
    partial: graph.nodes.filter((node) => node.verification_status === 'partial').length,
    noLevel: graph.nodes.filter((node) => node.min_player_level === null).length,
    objectivesWithoutId: graph.nodes.reduce((total, node) => total + node.objectives.filter((objective) => objective.id === null).length, 0),
    itemsWithoutIcon: catalogue.filter((item) => !item.icon_url).length,
    itemsWithoutPrice: catalogue.filter((item) => item.flea_price === null && item.avg_24h_price === null && item.best_trader_price === null).length,
    withheldPatches,
  };
}

export interface MapBriefing {
  map: OperationsMap;
  extracts: { key: string; name: string; faction: OperationsMap['extracts'][number]['faction']; power: boolean }[];
  bosses: OperationsMap['bosses'];
  hazards: OperationsMap['hazards'];
}

/** What the briefing knows of a quest map: extracts named in `language`, the five likeliest bosses, the first 8 hazards. */
export function mapBriefing(maps: readonly OperationsMap[], mapName: string, language: string): MapBriefing | null {
  const map = findNamedMap(maps, mapName);
  if (!map) return null;
  const named = (names: OperationsMap['extracts'][number]['names']) => names[language as keyof typeof names] ?? names.en;
  return {
    map,
    extracts: map.extracts.map((extract) => ({ key: extract.name_key, name: named(extract.names) ?? extract.name_key, faction: extract.faction, power: extract.requires_power })),
    bosses: [...map.bosses].sort((a, b) => b.chance - a.chance).slice(0, 5),
    hazards: map.hazards.slice(0, 8),
  };
}
