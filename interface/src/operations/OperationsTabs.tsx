import { useMemo, useState } from 'react';
import type { CatalogItem } from '../accounting/catalogItem';
import { itemDefaultValue } from '../accounting/catalogItem';
import { useKnowledgeProgress } from '../knowledge/knowledgeProgressStore';
import { itemName as planningItemName, localName, type PlanningFile } from '../knowledge/planning';
import type { Progression, QuestProgress } from '../knowledge/progress';
import { questMaps, type QuestGraph, type QuestNode } from '../knowledge/questGraph';
import { isMapAvailable, MAP_STAGES, seasonReasons, seasonStageText, TRADER_STAGES, type SeasonContext } from '../knowledge/season';
import type { Locale } from '../preferences/preferences';
import { usePreference } from '../preferences/preferencesStore';
import { ADMIN_URL } from '../shell/config';
import { formatNumber } from '../shell/i18n/numbers';
import {
  ACTIVE_STATUSES,
  briefingChecklist,
  inventoryDecisions,
  itemsToBring,
  locationDangers,
  mapBriefing,
  nextQuests,
  objectivesOnMap,
  qualityCounts,
  questOnMap,
  type ExtraNeed,
  type OperationsEvent,
} from './figures';
import type { OperationsFile, Patch } from './operationsLoad';
import { goalProgress, perksOverBudget, SEASON_PERKS } from './operationsState';
import { useOperations } from './operationsStore';
import { operationsCounts, type operationsText } from './operationsText';
import type { NotificationState } from './systemNotifications';

type Lookup = ReturnType<typeof operationsText.useText>;

export interface TabContext {
  graph: QuestGraph;
  catalogue: CatalogItem[];
  file: OperationsFile | null;
  planning: PlanningFile | null;
  records: Readonly<Record<string, QuestProgress>>;
  season: SeasonContext;
  progression: Progression;
  locale: Locale;
  tag: string;
  t: Lookup;
  name(itemId: string): string;
  price(itemId: string): number;
}

function questAvailable(node: QuestNode, season: SeasonContext) {
  return seasonReasons(node, season).length === 0;
}

export function BriefingTab(ctx: TabContext) {
  const { graph, records, t } = ctx;
  const count = operationsCounts.useText();
  const ops = useOperations();
  const maps = useMemo(() => [...new Set(graph.nodes.flatMap((node) => questMaps(node)))].sort(), [graph]);
  const listed = graph.nodes
    .filter((node) => questOnMap(node, ops.selectedMap) && questAvailable(node, ctx.season))
    .filter((node) => ACTIVE_STATUSES.has(records[node.id]?.status ?? '') || records[node.id]?.bookmarked || ops.selectedQuestIds.includes(node.id))
    .slice(0, 50);
  const checklist = briefingChecklist(graph.nodes, records, ops.selectedQuestIds, ops.selectedMap);
  const bring = itemsToBring(checklist, ops.selectedMap);
  const owned = useKnowledgeProgress((state) => state.planning.inventoryCounts);
  const briefing = ops.selectedMap ? mapBriefing(ctx.file?.maps ?? [], ops.selectedMap, ctx.locale) : null;
  const chosenExtract = briefing?.extracts.find((extract) => extract.key === ops.selectedExtract);
  const dangers = locationDangers(graph.nodes, ops.selectedMap);
  return (
    <div className="ops-grid" data-tab="briefing">
      <section className="panel">
        <h3>{t('mapAndExit')}</h3>
        <select value={ops.selectedMap} onChange={(e) => ops.setMap(e.target.value)} aria-label={t('chooseMap')}>
          <option value="">{t('chooseMap')}</option>
          {maps.map((map) => {
            const open = isMapAvailable(map, ctx.season);
            return (
              <option key={map} value={map} disabled={!open}>
                {open ? map : `🔒 ${map}`}
              </option>
            );
          })}
        </select>
        {briefing && (
          <>
            <p className="muted" data-map-facts="">
              {briefing.map.raid_duration_min ?? '—'}
              {t('minutes')} · {t('players')}
              {briefing.map.players ?? '—'} · {t('extractCount')}
              {briefing.extracts.length}
            </p>
            <select value={ops.selectedExtract} onChange={(e) => ops.setExtract(e.target.value)} aria-label={t('chooseExtract')}>
              <option value="">{t('chooseExtract')}</option>
              {briefing.extracts.map((extract) => (
                <option key={extract.key} value={extract.key}>
                  {extract.name} · {t(`faction.${extract.faction}`)}
                  {extract.power && ` · ${t('power')}`}
                </option>
              ))}
            </select>
          </>
        )}
      </section>
      <section className="panel">
        <h3>{t('questsOnMap')}</h3>
        <ul className="ops-list">
          {listed.map((node) => (
            <li key={node.id}>
              <label>
                <input type="checkbox" checked={ops.selectedQuestIds.includes(node.id)} onChange={() => ops.toggleQuest(node.id)} /> {node.name}
              </label>
              <small className="muted">
                {node.trader} · {count('objectives', node.objectives.length)}
              </small>
            </li>
          ))}
        </ul>
      </section>
      <section className="panel">
        <h3>
          {t('checklist')}
          {chosenExtract && ` → ${chosenExtract.name}`}
        </h3>
        {checklist.length === 0 && <p className="muted">{t('checklistEmpty')}</p>}
        {checklist.map((node) => (
          <div key={node.id} className="ops-check">
            <strong>{node.name}</strong>
            {objectivesOnMap(node, ops.selectedMap).map((objective, index) => {
                const key = `${node.id}:${objective.id ?? index}`;
                return (
                  <label key={key} className="ops-check-line">
                    <input type="checkbox" checked={ops.checked.includes(key)} onChange={() => ops.toggleChecked(key)} /> {objective.description}
                    {(objective.required_count ?? 1) > 1 && ` ×${objective.required_count}`}
                  </label>
                );
              })}
          </div>
        ))}
        {bring.size > 0 && (
          <>
            <h4>{t('bring')}</h4>
            <ul className="ops-list">
              {[...bring.entries()].map(([itemId, count]) => (
                <li key={itemId}>
                  {ctx.name(itemId)} ×{count}
                  {t('inStash')} {owned[itemId] ?? 0}
                </li>
              ))}
            </ul>
          </>
        )}
      </section>
      <section className="panel">
        <h3>{t('risks')}</h3>
        {!ops.selectedMap ? (
          <p className="muted">{t('risksEmpty')}</p>
        ) : (
          <ul className="ops-list">
            {briefing?.bosses.map((boss) => (
              <li key={boss.id}>
                {t('boss')}
                {boss.id}: {Math.round(boss.chance * 100)}%
              </li>
            ))}
            {briefing?.hazards.map((hazard, index) => <li key={`h${index}`}>⚠ {hazard.name}</li>)}
            {dangers.map((text, index) => (
              <li key={`o${index}`} className="muted">
                {text}
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

export function NextTab(ctx: TabContext) {
  const { graph, records, t } = ctx;
  const count = operationsCounts.useText();
  const setStatus = useKnowledgeProgress((state) => state.setStatus);
  const level = ctx.progression.level;
  const next = nextQuests(graph, records, level, (node) => questAvailable(node, ctx.season));
  return (
    <ol className="ops-list ops-next" data-tab="next">
      {next.map(({ node, unlocks, raids }, index) => (
        <li key={node.id} className="panel">
          <strong>
            #{index + 1} {node.name}
          </strong>
          <small className="muted">
            {node.trader} · {node.min_player_level === null ? t('levelUnknown') : `${t('levelShort')}${node.min_player_level}`} · +{node.experience} EXP
          </small>
          <span>{unlocks > 0 ? `${t('unlocksNext')}${unlocks}` : `${t('experience')}${node.experience}`}</span>
          <small className="muted">
            {count('objectives', node.objectives.filter((objective) => !objective.optional).length)} · {count('raids', raids)}
            {node.verification_status === 'partial' && ` · ${t('partial')}`} · {unlocks > 0 ? `${unlocks} →` : 'XP'}
          </small>
          <button type="button" className="button small" onClick={() => setStatus(node.id, 'planned')}>
            {t('toPlan')}
          </button>
        </li>
      ))}
    </ol>
  );
}

export function InventoryTab(ctx: TabContext) {
  const { graph, records, planning: file, t, locale } = ctx;
  const planning = useKnowledgeProgress((state) => state.planning);
  const mode = ctx.progression.gameMode;
  const extra: ExtraNeed[] = [];
  for (const station of file?.stations ?? []) {
    const next = (planning.hideoutLevels[station.id] ?? 0) + 1;
    const level = station.levels.find((candidate) => candidate.level === next);
    for (const item of level?.items ?? []) extra.push({ itemId: item.item_id, count: item.count, reason: `${localName(station.names, locale, station.id)} ${t('levelShort')}${next}` });
  }
  const crafts = new Map((file?.crafts_by_mode[mode] ?? []).map((craft) => [craft.id, craft]));
  for (const craftId of planning.plannedCrafts) {
    const craft = crafts.get(craftId);
    if (!craft) continue;
    const rewards = craft.rewards.map((reward) => planningItemName(file, reward.item_id, locale)).join(', ');
    for (const input of craft.required_items.filter((entry) => !entry.tool)) extra.push({ itemId: input.item_id, count: input.count, reason: `${t('craft')}${rewards}` });
  }
  const rows = inventoryDecisions(graph.nodes, records, planning, extra, t('favorite')).slice(0, 200);
  const setCount = (itemId: string, count: number) =>
    void import('../knowledge/planning').then(({ setInventoryCount }) =>
      import('../knowledge/planningActions').then(({ changePlanning }) => changePlanning((p) => setInventoryCount(p, itemId, count))),
    );
  return (
    <ul className="ops-list ops-inventory" data-tab="inventory">
      {rows.map((row) => (
        <li key={row.itemId} data-decision={row.decision}>
          <strong>{ctx.name(row.itemId)}</strong>
          <span>₽ {formatNumber(ctx.price(row.itemId), ctx.tag)}</span>
          <input type="number" min={0} value={row.owned} aria-label={ctx.name(row.itemId)} onChange={(e) => setCount(row.itemId, Number(e.target.value))} />
          <span>/ {formatNumber(row.required, ctx.tag)}</span>
          <strong className={`decision ${row.decision}`}>
            {t(row.decision)}
            {row.decision === 'collect' && ` +${formatNumber(row.remaining, ctx.tag)}`}
          </strong>
          <small className="muted">{row.reasons.length ? row.reasons.join(', ') : t('unused')}</small>
        </li>
      ))}
    </ul>
  );
}

/** A changed value as text: lists and nested values (a trader's offers, a craft's inputs) as JSON. */
export function changeValueText(value: unknown): string {
  if (value === null || value === undefined) return '';
  return typeof value === 'object' ? JSON.stringify(value) : String(value);
}

/** Changes that mention the selected map, favourite items or the player's quests and their traders. */
export function relevantChanges(patch: Patch, terms: readonly string[]): Patch['changes'] {
  const needles = terms.filter((term) => term.length > 2).map((term) => term.toLowerCase());
  return patch.changes.filter((change) => {
    const text = [change.entity, change.property, changeValueText(change.old), changeValueText(change.new), change.category].join(' ').toLowerCase();
    return needles.some((needle) => text.includes(needle));
  });
}

export function PatchTab({ ctx, terms }: { ctx: TabContext; terms: string[] }) {
  const { t, file } = ctx;
  const count = operationsCounts.useText();
  const ops = useOperations();
  const patch = file?.patches[0];
  if (!patch) return <p className="muted" data-tab="patch">{t('noPatches')}</p>;
  const relevant = relevantChanges(patch, terms);
  const line = (change: Patch['changes'][number], index: number) => (
    <li key={index}>
      {change.entity}
      {change.property && ` · ${change.property}`}: {changeValueText(change.old) || '—'} → {changeValueText(change.new) || '—'}
    </li>
  );
  return (
    <div className="panel" data-tab="patch">
      <h3>
        {patch.version} · {new Date(patch.published_at).toLocaleDateString(ctx.tag)} · {count('changes', patch.change_count)}
      </h3>
      <p>{Object.entries(patch.categories).map(([name, count]) => `${name} ${count}`).join(' · ')}</p>
      <button type="button" className="button small" onClick={() => (ops.rememberPatch(patch.id), ops.rememberRevision(ctx.graph.revision))}>
        {t('changesSeen')}
      </button>{' '}
      {patch.source_url && (
        <a href={patch.source_url} target="_blank" rel="noreferrer">
          {t('openSource')}
        </a>
      )}
      <h4>
        {t('affectsMe')}
        {relevant.length}
        {t('affectsEnd')}
      </h4>
      <ul className="ops-list">{relevant.map(line)}</ul>
      <h4>{t('keyChanges')}</h4>
      <ul className="ops-list">{patch.changes.slice(0, 20).map(line)}</ul>
    </div>
  );
}

export function BuildsTab(ctx: TabContext) {
  const { t } = ctx;
  const ops = useOperations();
  const [name, setName] = useState(t('newBuild'));
  const [itemIds, setItemIds] = useState<string[]>([]);
  const [presetId, setPresetId] = useState<string | null>(null);
  const [search, setSearch] = useState('');
  const items = ctx.file?.items ?? ctx.catalogue.map((item) => ({ ...item, caliber: null as string | null }));
  const needle = search.trim().toLowerCase();
  const found = needle.length >= 2 ? items.filter((item) => [item.name, item.short_name, item.category].join(' ').toLowerCase().includes(needle)).slice(0, 16) : [];
  const byId = new Map<string, (typeof items)[number]>(items.map((item) => [item.id, item]));
  const weapon = itemIds.map((id) => byId.get(id)).find((item) => item?.category === 'weapon');
  const presets = (ctx.file?.weapon_presets ?? []).filter((preset) => !weapon || preset.base_id === weapon.id).slice(0, 30);
  const total = itemIds.reduce((sum, id) => sum + ctx.price(id), 0);
  const slots = itemIds.reduce((sum, id) => sum + (byId.get(id)?.width ?? 1) * (byId.get(id)?.height ?? 1), 0);
  const choosePreset = (id: string) => {
    const preset = presets.find((candidate) => candidate.id === id);
    if (!preset) return;
    setItemIds(preset.parts.flatMap((part) => Array<string>(part.count).fill(part.item_id)));
    setName([preset.name, preset.append_name].filter(Boolean).join(' '));
    setPresetId(preset.id);
  };
  return (
    <div className="ops-grid" data-tab="builds">
      <section className="panel">
        <label className="field">
          <span>{t('buildName')}</span>
          <input value={name} onChange={(e) => setName(e.target.value)} />
        </label>
        <input type="search" placeholder={t('searchItems')} value={search} onChange={(e) => setSearch(e.target.value)} />
        <ul className="ops-list">
          {found.map((item) => (
            <li key={item.id}>
              <button type="button" className="button small" onClick={() => (setItemIds([...itemIds, item.id]), setPresetId(null))}>
                {item.name}
              </button>{' '}
              <small className="muted">
                {item.category ?? ''} · ₽ {formatNumber(ctx.price(item.id), ctx.tag)} · {item.caliber ?? t('noCaliber')}
              </small>
            </li>
          ))}
        </ul>
        <select value={presetId ?? ''} onChange={(e) => choosePreset(e.target.value)}>
          <option value="">
            {t('choosePreset')}
            {weapon ? `${t('presetFor')}${weapon.short_name ?? weapon.name}` : ''}
          </option>
          {presets.map((preset) => (
            <option key={preset.id} value={preset.id}>
              {preset.name}
            </option>
          ))}
        </select>
        <p>
          ₽ {formatNumber(total, ctx.tag)} · {t('slots')} {slots} · {t('parts')} {itemIds.length}
        </p>
        <p className="muted">{presetId ? t('verified') : t('free')}</p>
        <button
          type="button"
          className="button primary"
          disabled={!itemIds.length}
          onClick={() => ops.saveBuild({ id: crypto.randomUUID(), name, itemIds, presetId, verifiedPreset: presetId !== null, updatedAt: new Date().toISOString() })}
        >
          {t('saveBuild')}
        </button>
      </section>
      <section className="panel">
        <ul className="ops-list">
          {ops.builds.map((build) => (
            <li key={build.id}>
              <strong>{build.name}</strong>{' '}
              <small className="muted">
                {build.verifiedPreset ? t('verified') : t('free')} · {build.itemIds.length} · ₽ {formatNumber(build.itemIds.reduce((sum, id) => sum + ctx.price(id), 0), ctx.tag)}
              </small>{' '}
              <button type="button" className="button small" onClick={() => (setName(build.name), setItemIds(build.itemIds), setPresetId(build.presetId))}>
                {t('load')}
              </button>{' '}
              <button type="button" className="button small" onClick={() => ops.removeBuild(build.id)}>
                {t('remove')}
              </button>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}

export function SeasonTab(ctx: TabContext) {
  const { t } = ctx;
  const uiLocale = usePreference('locale');
  const ops = useOperations();
  const updateProgression = useKnowledgeProgress((state) => state.updateProgression);
  const progression = ctx.progression;
  const [title, setTitle] = useState('');
  const [target, setTarget] = useState(10);
  const { reached, percent } = goalProgress(ops.seasonGoals);
  return (
    <div className="ops-grid" data-tab="season">
      <section className="panel">
        <label className="field">
          <span>{t('traderStage')}</span>
          <select value={progression.tourTraderStage} onChange={(e) => updateProgression({ tourTraderStage: Number(e.target.value) })}>
            {TRADER_STAGES.map((stage, index) => <option key={index} value={index}>{seasonStageText(stage.label, uiLocale)}</option>)}
          </select>
        </label>
        <label className="field">
          <span>{t('mapStage')}</span>
          <select value={progression.tourMapStage} onChange={(e) => updateProgression({ tourMapStage: Number(e.target.value) })}>
            {MAP_STAGES.map((stage, index) => <option key={index} value={index}>{seasonStageText(stage.label, uiLocale)}</option>)}
          </select>
        </label>
        <label>
          <input type="checkbox" checked={progression.additionalTradersUnlocked} onChange={(e) => updateProgression({ additionalTradersUnlocked: e.target.checked })} /> {t('extraTraders')}
        </label>
        <label>
          <input type="checkbox" checked={progression.additionalMapsUnlocked} onChange={(e) => updateProgression({ additionalMapsUnlocked: e.target.checked })} /> {t('extraMaps')}
        </label>
      </section>
      <section className="panel">
        <label className="field">
          <span>{t('seasonPoints')}</span>
          <input type="number" min={0} value={ops.seasonXp} onChange={(e) => ops.setSeasonXp(Number(e.target.value))} />
        </label>
        <div className="ops-perks">
          {Object.entries(SEASON_PERKS).map(([perk, cost]) => (
            <label key={perk}>
              <input type="checkbox" checked={ops.seasonPerks.includes(perk)} onChange={() => ops.togglePerk(perk)} /> {t(`perk.${perk}` as Parameters<Lookup>[0])} ({cost})
            </label>
          ))}
        </div>
        <p className={perksOverBudget(ops) ? 'status-line warning' : 'status-line'}>{perksOverBudget(ops) ? t('overBudget') : t('inBudget')}</p>
      </section>
      <section className="panel">
        <h3>{t('goals')}</h3>
        <p>
          {t('goalsReached')}: {reached} / {ops.seasonGoals.length} · {percent}%
        </p>
        <input placeholder={t('goalTitle')} value={title} onChange={(e) => setTitle(e.target.value)} />
        <input type="number" min={1} aria-label={t('goalTarget')} value={target} onChange={(e) => setTarget(Number(e.target.value))} />
        <button
          type="button"
          className="button small"
          disabled={!title.trim()}
          onClick={() => (ops.saveGoal({ id: crypto.randomUUID(), title: title.trim(), target, current: 0, updatedAt: new Date().toISOString() }), setTitle(''))}
        >
          {t('addGoal')}
        </button>
        <ul className="ops-list">
          {ops.seasonGoals.map((goal) => (
            <li key={goal.id}>
              {goal.title} <progress max={goal.target} value={goal.current} />
              <input type="number" min={0} max={goal.target} value={goal.current} onChange={(e) => ops.saveGoal({ ...goal, current: Number(e.target.value), updatedAt: new Date().toISOString() })} />
              <button type="button" className="button small" onClick={() => ops.removeGoal(goal.id)}>
                {t('remove')}
              </button>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}

export interface NotificationPermissionControl {
  state: NotificationState;
  request(): void;
}

export function AlertsTab({ ctx, events, notifications }: { ctx: TabContext; events: OperationsEvent[]; notifications: NotificationPermissionControl }) {
  const { t } = ctx;
  const ops = useOperations();
  const [search, setSearch] = useState('');
  const needle = search.trim().toLowerCase();
  const found = needle.length >= 2 ? ctx.catalogue.filter((item) => item.name.toLowerCase().includes(needle)).slice(0, 10) : [];
  const channels = ['crafts', 'prices', 'patches', 'system'] as const;
  return (
    <div className="ops-grid" data-tab="alerts">
      <section className="panel">
        {channels.map((channel) => (
          <label key={channel} className="switch">
            <input type="checkbox" role="switch" checked={ops.alertPreferences[channel]} onChange={(e) => ops.setAlertPreferences({ [channel]: e.target.checked })} />
            <span className="switch-track" aria-hidden="true" />
            <span className="switch-text">{t(`ch.${channel}`)}</span>
          </label>
        ))}
        {notifications.state !== 'unsupported' && (
          <button type="button" className="button small" data-notification-permission={notifications.state} disabled={notifications.state === 'granted'} onClick={notifications.request}>
            {t(notifications.state === 'granted' ? 'notificationsAllowed' : notifications.state === 'denied' ? 'notificationsDenied' : 'allowNotifications')}
          </button>
        )}
      </section>
      <section className="panel">
        <h3>{t('priceRadar')}</h3>
        <input type="search" placeholder={t('searchItems')} value={search} onChange={(e) => setSearch(e.target.value)} />
        <ul className="ops-list">
          {found.map((item) => (
            <li key={item.id}>
              <button type="button" className="button small" onClick={() => ops.setWatch({ itemId: item.id, threshold: itemDefaultValue(item), direction: 'below' })}>
                {item.name}
              </button>
            </li>
          ))}
        </ul>
        <ul className="ops-list">
          {ops.watches.map((watch) => (
            <li key={watch.itemId}>
              {ctx.name(watch.itemId)}{' '}
              <select value={watch.direction} onChange={(e) => ops.setWatch({ ...watch, direction: e.target.value as typeof watch.direction })}>
                <option value="below">{t('below')}</option>
                <option value="above">{t('above')}</option>
              </select>
              <input type="number" min={0} value={watch.threshold} onChange={(e) => ops.setWatch({ ...watch, threshold: Number(e.target.value) })} />
              <button type="button" className="button small" onClick={() => ops.removeWatch(watch.itemId)}>
                {t('remove')}
              </button>
            </li>
          ))}
        </ul>
      </section>
      <section className="panel">
        <button type="button" className="button small" onClick={() => ops.markAllRead(events.map((event) => event.id))}>
          {t('readAll')}
        </button>
        {events.length === 0 && <p className="muted">{t('noEvents')}</p>}
        <ul className="ops-list ops-events">
          {events.map((event) => (
            <li key={event.id} data-unread={!ops.readNotifications.includes(event.id) || undefined}>
              <button type="button" onClick={() => ops.markRead(event.id)}>
                <strong>{event.title}</strong>
                <span>{event.body}</span>
              </button>
            </li>
          ))}
        </ul>
      </section>
    </div>
  );
}

export function QualityTab(ctx: TabContext) {
  const { t } = ctx;
  const counts = qualityCounts(ctx.graph, ctx.catalogue, ctx.file?.withheld_recent_count ?? 0);
  const rows: [keyof typeof counts, Parameters<Lookup>[0]][] = [
    ['quests', 'q.quests'], ['items', 'q.items'], ['partial', 'q.partial'], ['noLevel', 'q.noLevel'],
    ['objectivesWithoutId', 'q.objectives'], ['itemsWithoutIcon', 'q.icons'], ['itemsWithoutPrice', 'q.prices'], ['withheldPatches', 'q.withheld'],
  ];
  return (
    <section className="panel" data-tab="quality">
      <dl className="facts">
        {rows.map(([key, label], index) => (
          <div key={key} className={index > 1 && counts[key] > 0 ? 'warning' : undefined}>
            <dt>{t(label)}</dt>
            <dd>{counts[key]}</dd>
          </div>
        ))}
      </dl>
      <p className="muted">
        {t('q.note')}
        {ctx.graph.source}, {ctx.graph.generated_at}
        {ctx.file && ` · ${t('q.opsDate')}${ctx.file.generated_at} · ${t('q.delay')}${ctx.file.safety_delay_hours}`}
      </p>
      <a href={ADMIN_URL} target="_blank" rel="noreferrer" data-admin-link="">
        {t('q.admin')}
      </a>
    </section>
  );
}
