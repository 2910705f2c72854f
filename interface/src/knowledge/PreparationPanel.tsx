import { useEffect, useMemo, useState } from 'react';
import { useStore } from 'zustand';
import type { CatalogItem } from '../accounting/catalogItem';
import { loadItemCatalog } from '../accounting/itemCatalog';
import type { Locale } from '../preferences/preferences';
import { usePreference } from '../preferences/preferencesStore';
import { GAMEDATA_IMAGES_URL } from '../shell/config';
import { formatNumber } from '../shell/i18n/numbers';
import { localeTag } from '../shell/i18n/locale';
import { useNow } from '../shell/useNow';
import { useKnowledgeProgress } from './knowledgeProgressStore';
import {
  craftCatalogue, craftEconomics, durationParts, finishCraft, itemName, itemPrice, loadPlanningFile, localName, planningNeeds,
  setHideoutLevel, setInventoryCount, startCraft, toggleFavorite, togglePlannedCraft, type Craft, type LivePrice, type PlanningFile,
} from './planning';
import { changePlanning } from './planningActions';
import { planningCounts, planningText } from './planningText';
import { StashStatus } from './StashStatus';
import type { QuestGraph } from './questGraph';

const LIVE_PRICES_MS = 5 * 60_000;
const TIMER_REFRESH_MS = 30_000;

function usePlanningFile(): PlanningFile | null {
  const [file, setFile] = useState<PlanningFile | null>(null);
  useEffect(() => {
    const abort = new AbortController();
    // Without the file the panel still shows quest needs.
    loadPlanningFile(fetch, abort.signal).then(setFile, () => undefined);
    return () => abort.abort();
  }, []);
  return file;
}

function useLivePrices(open: boolean, mode: QuestGraph['game_mode'], lang: Locale): Map<string, LivePrice> {
  const [items, setItems] = useState<CatalogItem[]>([]);
  useEffect(() => {
    if (!open) return undefined;
    const abort = new AbortController();
    const fetchNow = () => loadItemCatalog({ lang, mode, signal: abort.signal }).then(setItems, () => undefined);
    void fetchNow();
    const timer = setInterval(() => void fetchNow(), LIVE_PRICES_MS);
    return () => {
      abort.abort();
      clearInterval(timer);
    };
  }, [open, mode, lang]);
  return useMemo(() => new Map(items.map((item) => [item.id, { flea: item.flea_price, trader: item.best_trader_price }])), [items]);
}

const icon = (id: string) => `${GAMEDATA_IMAGES_URL}/${id}-icon.webp`;

export function PreparationPanel({ graph }: { graph: QuestGraph }) {
  const t = planningText.useText();
  const count = planningCounts.useText();
  const locale = usePreference('gameDataLocale');
  const tag = localeTag(usePreference('locale'));
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState('');
  const file = usePlanningFile();
  const { records, progression, planning, updateProgression } = useStore(useKnowledgeProgress);
  const mode = progression.gameMode;
  const live = useLivePrices(open, mode, locale);
  const now = useNow(TIMER_REFRESH_MS);
  const amount = (value: number) => formatNumber(value, tag);
  const duration = (seconds: number) => {
    const [value, unit] = durationParts(seconds);
    return `${value} ${t(unit)}`;
  };
  const price = (id: string) => itemPrice(id, planning, file, live);
  const needs = useMemo(
    () => planningNeeds({ file, mode, locale, planning, records, quests: graph.nodes }),
    [file, mode, locale, planning, records, graph],
  );
  const missing = needs.filter((need) => need.remaining > 0);
  const crafts = file?.crafts_by_mode[mode] ?? [];
  const stations = new Map((file?.stations ?? []).map((station) => [station.id, station]));
  const stationName = (id: string) => localName(stations.get(id)?.names, locale, id);
  const describe = (craft: Craft) =>
    [stationName(craft.station_id), ...craft.rewards.map((r) => itemName(file, r.item_id, locale)), ...craft.required_items.map((r) => itemName(file, r.item_id, locale))].join(' ');
  const shown = open ? craftCatalogue(crafts, search, describe) : [];
  const seenCount = Object.keys(planning.seenItems).length;

  return (
    <section className="panel preparation-panel" data-testid="preparation-panel" data-open={open || undefined}>
      <header className="preparation-head">
        <div>
          <span className="eyebrow">{t('title')}</span>
          <p className="muted preparation-summary">
            {count('items', missing.length)} · {count('seen', seenCount)} · {count('stations', stations.size)} · {count('crafts', crafts.length)} ·{' '}
            {t('profile')}{' '}
            {progression.level} {t('lv')}
          </p>
        </div>
        <button type="button" className="button small" aria-expanded={open} onClick={() => setOpen(!open)}>
          {open ? t('hide') : t('open')}
        </button>
      </header>
      <StashStatus />
      {open && (
        <div className="preparation-body">
          <div className="preparation-part">
            <h3>{t('profileTitle')}</h3>
            <label className="field">
              <span>{t('level')}</span>
              <input type="number" min={1} max={79} value={progression.level} onChange={(e) => updateProgression({ level: Number(e.target.value) })} />
            </label>
            <label className="field">
              <span>{t('faction')}</span>
              <select value={progression.faction} onChange={(e) => updateProgression({ faction: e.target.value as typeof progression.faction })}>
                <option value="unknown">—</option>
                <option value="USEC">USEC</option>
                <option value="BEAR">BEAR</option>
              </select>
            </label>
            <label className="field">
              <span>{t('mode')}</span>
              <select value={mode} onChange={(e) => updateProgression({ gameMode: e.target.value as typeof mode })}>
                <option value="regular">PvP</option>
                <option value="pve">PvE</option>
              </select>
            </label>
          </div>

          <div className="preparation-part">
            <h3>{t('keep')}</h3>
            {missing.length === 0 && <p className="muted">{t('nothingNeeded')}</p>}
            <ul className="need-list">
              {missing.slice(0, 30).map((need) => {
                const seen = planning.seenItems[need.itemId];
                return (
                  <li key={need.itemId} data-need={need.itemId}>
                    <img src={icon(need.itemId)} alt="" width={32} height={32} loading="lazy" />
                    <span className="need-name">
                      <strong>{need.name}</strong>
                      <small className="muted">{need.sources.map((source) => source.context).join(', ')}</small>
                      {seen && (
                        <small className="muted">
                          {t('seen')} ×{seen.count} {new Date(seen.lastSeenAt).toLocaleDateString(tag)}
                        </small>
                      )}
                    </span>
                    <label className="need-owned">
                      <input
                        type="number"
                        min={0}
                        aria-label={t('owned')}
                        value={need.owned}
                        onChange={(e) => void changePlanning((p) => setInventoryCount(p, need.itemId, Number(e.target.value)))}
                      />
                      <small>{t('owned')}</small>
                    </label>
                    <span className="need-count">
                      {amount(need.remaining)}/{amount(need.required)}
                      {need.foundInRaidRequired > 0 && ` ${t('fir')}`}
                    </span>
                    <button
                      type="button"
                      className="button small"
                      aria-pressed={planning.favorites.includes(need.itemId)}
                      onClick={() => void changePlanning((p) => toggleFavorite(p, need.itemId))}
                    >
                      {t('favorite')}
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>

          <div className="preparation-part">
            <h3>{t('hideout')}</h3>
            <ul className="station-list">
              {[...stations.values()].map((station) => {
                const built = planning.hideoutLevels[station.id] ?? 0;
                const next = station.levels.find((level) => level.level === built + 1);
                const highest = Math.max(0, ...station.levels.map((level) => level.level));
                return (
                  <li key={station.id} data-station={station.id}>
                    <img src={station.image_url} alt="" width={32} height={32} loading="lazy" />
                    <strong>{localName(station.names, locale, station.id)}</strong>
                    <small className="muted">
                      {next ? `${next.items.length} ${t('positions')} · ${duration(next.construction_time_sec)}` : t('built')}
                    </small>
                    <select
                      value={built}
                      onChange={(e) => void changePlanning((p) => setHideoutLevel(p, station.id, Number(e.target.value)))}
                    >
                      {Array.from({ length: highest + 1 }, (_, level) => (
                        <option key={level} value={level}>
                          {t('lv')} {level}
                        </option>
                      ))}
                    </select>
                  </li>
                );
              })}
            </ul>
          </div>

          <div className="preparation-part wide">
            <h3>{t('craftsTitle')}</h3>
            <label className="field">
              <span>{t('search')}</span>
              <input type="search" value={search} onChange={(e) => setSearch(e.target.value)} />
            </label>
            <p className="muted">
              {shown.length} {t('of')} {crafts.length}
            </p>
            <ul className="craft-list">
              {shown.map((craft) => {
                const economics = craftEconomics(craft, price);
                const reward = craft.rewards[0];
                const rewardName = reward ? itemName(file, reward.item_id, locale) : craft.id;
                const planned = planning.plannedCrafts.includes(craft.id);
                return (
                  <li key={craft.id} data-craft={craft.id}>
                    {reward && <img src={icon(reward.item_id)} alt="" width={32} height={32} loading="lazy" />}
                    <span className="need-name">
                      <strong>{craft.rewards.map((r) => `${itemName(file, r.item_id, locale)} ×${r.count}`).join(', ')}</strong>
                      <small className="muted">
                        {stationName(craft.station_id)} {t('lv')} {craft.level} · {duration(craft.duration_sec)} · {t('input')} ₽ {amount(economics.input)} ·{' '}
                        {t('profit')} ₽ {amount(economics.profit)} ·{' '}
                        <span className={economics.perHour >= 0 ? 'positive' : 'negative'}>
                          ₽ {amount(economics.perHour)}/{t('h')}
                        </span>
                      </small>
                    </span>
                    <button type="button" className="button small" aria-pressed={planned} onClick={() => void changePlanning((p) => togglePlannedCraft(p, craft.id))}>
                      {planned ? t('remove') : t('plan')}
                    </button>
                    <button
                      type="button"
                      className="button small"
                      onClick={() =>
                        void changePlanning((p) =>
                          startCraft(
                            p,
                            { craftId: craft.id, stationId: craft.station_id, name: rewardName, durationSec: craft.duration_sec, inputCost: economics.input, outputValue: economics.output },
                            crypto.randomUUID(),
                            Date.now(),
                          ),
                        )
                      }
                    >
                      {t('startTimer')}
                    </button>
                  </li>
                );
              })}
            </ul>
            <ul className="timer-list">
              {planning.activeCrafts.map((timer) => {
                const left = Math.ceil((Date.parse(timer.finishesAt) - now) / 1000);
                return (
                  <li key={timer.id} data-timer={timer.id}>
                    <strong>{timer.name}</strong>
                    <small className="muted">
                      {stationName(timer.stationId)} · {t('profit')} ₽ {amount(timer.outputValue - timer.inputCost)}
                    </small>
                    <span>{left > 0 ? duration(left) : t('ready')}</span>
                    <button type="button" className="button small" onClick={() => void changePlanning((p) => finishCraft(p, timer.id))}>
                      {t('finish')}
                    </button>
                  </li>
                );
              })}
            </ul>
          </div>
        </div>
      )}
    </section>
  );
}
