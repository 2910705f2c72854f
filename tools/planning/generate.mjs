// Builds data/planning-v1.json, the hideout and craft data of the preparation plan, from the
// facts in ./facts.mjs. Crafts are the same in both game modes as far as the facts know; item
// prices are not facts of the game and come from the live catalogue in the interface.
//
// usage: node tools/planning/generate.mjs
import { createHash } from 'node:crypto';
import { writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { CRAFTS, FACTS_DATE, ITEM_NAMES, SOURCE, STATIONS, TOOL_NAMES } from './facts.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const IMAGES = 'https://assets.tarkov.dev';

const tools = new Set(Object.entries(ITEM_NAMES).filter(([, name]) => TOOL_NAMES.includes(name)).map(([id]) => id));
const names = ([en, ru, zh]) => ({ en, ru: ru ?? en, zh: zh ?? en });
// The facts do not mark any hideout requirement as found in raid.
const requirement = ([id, count]) => ({ item_id: id, count, found_in_raid: false });

const stations = STATIONS.map((station) => ({
  id: station.id,
  names: names(station.names),
  image_url: `${IMAGES}/station-${station.key}.png`,
  levels: station.levels.map((level) => ({
    level: level.level,
    construction_time_sec: level.time,
    items: level.items.map(requirement),
    station_requirements: level.stations.map(([id, value]) => ({ station_id: id, level: value })),
    trader_requirements: level.traders.map(([trader, value]) => ({ trader, level: value })),
    skill_requirements: level.skills.map(([skill, value]) => ({ skill, level: value })),
  })),
}));

const items = Object.fromEntries(
  Object.entries(ITEM_NAMES).map(([id, name]) => [
    id,
    { names: names([name]), short_names: names([name]), icon_url: `${IMAGES}/${id}-icon.webp`, flea_price: null, best_trader_price: null, best_trader_name: null },
  ]),
);

const crafts = CRAFTS.map((craft) => ({
  id: craft.id,
  station_id: craft.station,
  level: craft.level,
  duration_sec: craft.duration,
  required_items: craft.inputs.map(([id, count]) => ({ item_id: id, count, tool: tools.has(id), quest_item: false })),
  rewards: craft.rewards.map(([id, count]) => ({ item_id: id, count })),
  task_unlock: craft.task,
  input_value: null,
  output_value: null,
  profit: null,
  profit_per_hour: null,
}));

const content = { stations, items, crafts_by_mode: { regular: crafts, pve: crafts } };
const file = {
  schema_version: 1,
  generated_at: FACTS_DATE,
  content_sha256: createHash('sha256').update(JSON.stringify(content)).digest('hex'),
  source: SOURCE,
  ...content,
};
writeFileSync(join(ROOT, 'data', 'planning-v1.json'), `${JSON.stringify(file)}\n`);
console.log(`planning-v1.json: ${stations.length} stations, ${crafts.length} crafts, ${Object.keys(items).length} items`);
