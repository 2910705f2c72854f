import { useEffect, useMemo, useRef, useState } from 'react';
import { useStore } from 'zustand';
import { itemDefaultValue } from '../accounting/catalogItem';
import { useKnowledgeProgress } from '../knowledge/knowledgeProgressStore';
import { itemName as planningItemName } from '../knowledge/planning';
import type { SeasonContext } from '../knowledge/season';
import { usePreference } from '../preferences/preferencesStore';
import { formatNumber } from '../shell/i18n/numbers';
import { errorToBanner } from '../shell/bannerText';
import { localeTag } from '../shell/i18n/locale';
import { useNow } from '../shell/useNow';
import { operationsEvents } from './figures';
import { useOperationsLoad } from './operationsLoad';
import { useOperations } from './operationsStore';
import { operationsCounts, operationsText } from './operationsText';
import { raiseUnread, systemNotifications } from './systemNotifications';
import { AlertsTab, BriefingTab, BuildsTab, InventoryTab, NextTab, PatchTab, QualityTab, SeasonTab, relevantChanges, type TabContext } from './OperationsTabs';
import './operations.css';

const TABS = ['briefing', 'next', 'inventory', 'patch', 'builds', 'season', 'alerts', 'quality'] as const;
type Tab = (typeof TABS)[number];

export default function OperationsCenter() {
  const t = operationsText.useText();
  const count = operationsCounts.useText();
  const language = usePreference('gameDataLocale');
  const tag = localeTag(usePreference('locale'));
  const { graph, catalogue, operationsFile, planningFile, error } = useOperationsLoad();
  const { records, progression, planning } = useStore(useKnowledgeProgress);
  const ops = useOperations();
  const [tab, setTab] = useState<Tab>('briefing');
  const now = useNow(30_000);
  const mode = progression.gameMode;
  const [permission, setPermission] = useState(systemNotifications.state);
  // Events raised as system notifications since this view opened.
  const raised = useRef(new Set<string>());

  useEffect(() => {
    void useOperationsLoad.getState().load(language, mode);
  }, [language, mode]);

  const byId = useMemo(() => new Map(catalogue.map((item) => [item.id, item])), [catalogue]);
  const fileItems = useMemo(() => new Map((operationsFile?.items ?? []).map((item) => [item.id, item])), [operationsFile]);
  const name = (id: string) => byId.get(id)?.name ?? fileItems.get(id)?.name ?? planningItemName(planningFile, id, language);
  const price = (id: string) => {
    const override = planning.priceOverrides[id];
    if (override !== undefined) return override;
    const catalogueItem = byId.get(id);
    const fileItem = fileItems.get(id);
    return Math.max(catalogueItem ? itemDefaultValue(catalogueItem) : 0, fileItem ? itemDefaultValue({ flea_price: fileItem.flea_price ?? null, avg_24h_price: fileItem.avg_24h_price ?? null, best_trader_price: fileItem.best_trader_price ?? null }) : 0);
  };

  const terms = !graph ? [] : [
    ops.selectedMap,
    ...planning.favorites.map(name),
    ...graph.nodes.filter((node) => ['active', 'planned'].includes(records[node.id]?.status ?? '') || records[node.id]?.bookmarked).flatMap((node) => [node.name, node.trader]),
  ];
  const patch = operationsFile?.patches[0] ?? null;
  const events = !graph ? [] : operationsEvents({
    ops,
    activeCrafts: planning.activeCrafts,
    price,
    itemName: name,
    newestPatch: patch && { id: patch.id, version: patch.version, changeCount: patch.change_count, relevant: relevantChanges(patch, terms).length },
    graphRevision: graph.revision,
    nowMs: now,
    texts: { craftDone: t('ev.craftDone'), priceReached: t('ev.priceReached'), patch: t('ev.patch'), patchBody: t('ev.patchBody'), graphUpdated: t('ev.graphUpdated'), revision: t('ev.revision') },
    formatAmount: (value) => formatNumber(value, 'ru-RU'),
  });
  const unread = events.filter((event) => !ops.readNotifications.includes(event.id)).length;

  useEffect(() => {
    if (permission === 'granted') raiseUnread(events, ops.readNotifications, raised.current, systemNotifications.show);
  });
  const notifications = {
    state: permission,
    request: () => void systemNotifications.request().then(setPermission),
  };

  if (!graph) {
    return (
      <div className="operations-view" data-testid="operations-view">
        {error ? (
          <section className="panel" role="alert">
            <strong>{t('failed')}</strong>
            <p className="muted">{errorToBanner(error).detail}</p>
          </section>
        ) : (
          <section className="panel" role="status">
            <p className="muted">{t('loading')}</p>
          </section>
        )}
      </div>
    );
  }

  const season: SeasonContext = { progression, records };
  const ctx: TabContext = { graph, catalogue, file: operationsFile, planning: planningFile, records, season, progression, locale: language, tag, t, name, price };

  return (
    <div className="operations-view" data-testid="operations-view">
      <header className="panel ops-header">
        <span className="eyebrow">
          OPS // {graph.game_mode.toUpperCase()} · {graph.revision}
        </span>
        <h2>{t(`tab.${tab}`)}</h2>
        <p className="muted">
          {count('quests', graph.nodes.length)} · {count('items', catalogue.length)}
          {operationsFile && ` · ${operationsFile.content_sha256.slice(0, 8)}`}
        </p>
      </header>
      <nav className="ops-tabs" role="tablist">
        {TABS.map((id) => (
          <button key={id} type="button" role="tab" className="button small" aria-selected={tab === id} data-ops-tab={id} onClick={() => setTab(id)}>
            {t(`tab.${id}`)}
            {id === 'alerts' && unread > 0 && ` (${unread})`}
          </button>
        ))}
      </nav>
      {tab === 'briefing' && <BriefingTab {...ctx} />}
      {tab === 'next' && <NextTab {...ctx} />}
      {tab === 'inventory' && <InventoryTab {...ctx} />}
      {tab === 'patch' && <PatchTab ctx={ctx} terms={terms} />}
      {tab === 'builds' && <BuildsTab {...ctx} />}
      {tab === 'season' && <SeasonTab {...ctx} />}
      {tab === 'alerts' && <AlertsTab ctx={ctx} events={events} notifications={notifications} />}
      {tab === 'quality' && <QualityTab {...ctx} />}
    </div>
  );
}
