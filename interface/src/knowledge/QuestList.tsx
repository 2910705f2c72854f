import { memo, useMemo } from 'react';
import { useLocaleDate } from './format';
import type { QuestProgress } from './progress';
import type { QuestGraph } from './questGraph';
import { effectiveStatus, filterQuests, mapsOf, tradersOf, type IndexedQuest, type LevelFilter, type StatusFilter } from './questList';
import { useKnowledgeText, type KnowledgeMessage } from './messages';
import { useKnowledgeView } from './knowledgeViewStore';

const LEVELS: readonly [LevelFilter, KnowledgeMessage][] = [['any', 'anyLevel'], [15, 'upTo15'], [30, 'upTo30'], [45, 'upTo45']];
const STATUSES: readonly [StatusFilter, KnowledgeMessage][] = [
  ['all', 'allStatuses'], ['bookmarks', 'bookmarks'], ['planned', 'statusFilterPlanned'], ['active', 'statusFilterActive'],
  ['completed', 'statusFilterCompleted'],
];

interface RowProps {
  quest: IndexedQuest;
  record: QuestProgress | undefined;
  selected: boolean;
  statusText: string;
}

const QuestRow = memo(function QuestRow({ quest, record, selected, statusText }: RowProps) {
  const { node } = quest;
  return (
    <li>
      <button
        type="button"
        className="quest-row"
        aria-current={selected ? 'true' : undefined}
        data-quest-id={node.id}
        onClick={() => useKnowledgeView.getState().select(node.id)}
      >
        <span className="quest-badge" aria-hidden="true">
          {record?.bookmarked ? '★' : node.trader_icon_url ? <img src={node.trader_icon_url} alt="" /> : node.trader.slice(0, 2).toUpperCase()}
        </span>
        <span className="quest-row-text">
          <strong>{node.name}</strong>
          <small>
            {node.trader} {statusText}
          </small>
        </span>
      </button>
    </li>
  );
});

export function QuestList({ graph, quests, records }: {
  graph: QuestGraph;
  quests: readonly IndexedQuest[];
  records: Readonly<Record<string, QuestProgress>>;
}) {
  const t = useKnowledgeText();
  const formatDate = useLocaleDate();
  const filters = useKnowledgeView((state) => state.filters);
  const selectedId = useKnowledgeView((state) => state.selectedId);
  const { setFilters, resetFilters } = useKnowledgeView.getState();
  const traders = useMemo(() => tradersOf(graph), [graph]);
  const maps = useMemo(() => mapsOf(graph), [graph]);
  const visible = useMemo(() => filterQuests(quests, filters, records), [quests, filters, records]);

  const rowStatus = (quest: IndexedQuest) => {
    const level = quest.node.min_player_level ?? '—';
    const effective = effectiveStatus(quest.available, records[quest.node.id]);
    const status = !quest.available && effective === 'locked' ? t('lockedBreachOut') : t(`status_${effective}`);
    return `${t('levelShort')} ${level} · ${status}`;
  };

  return (
    <section className="panel quest-list-panel" aria-label={t('subject')}>
      <div className="quest-filters">
        <input
          type="search"
          className="field"
          placeholder={t('search')}
          aria-label={t('search')}
          value={filters.search}
          onChange={(event) => setFilters({ search: event.target.value })}
        />
        <select aria-label={t('allTraders')} value={filters.trader ?? ''} onChange={(event) => setFilters({ trader: event.target.value || null })}>
          <option value="">{t('allTraders')}</option>
          {traders.map((trader) => (
            <option key={trader} value={trader}>{trader}</option>
          ))}
        </select>
        <select aria-label={t('allMaps')} value={filters.map ?? ''} onChange={(event) => setFilters({ map: event.target.value || null })}>
          <option value="">{t('allMaps')}</option>
          {maps.map((map) => (
            <option key={map} value={map}>{map}</option>
          ))}
        </select>
        <select
          aria-label={t('anyLevel')}
          value={String(filters.maxLevel)}
          onChange={(event) => setFilters({ maxLevel: event.target.value === 'any' ? 'any' : (Number(event.target.value) as LevelFilter) })}
        >
          {LEVELS.map(([value, label]) => (
            <option key={value} value={String(value)}>{t(label)}</option>
          ))}
        </select>
        <select aria-label={t('allStatuses')} value={filters.status} onChange={(event) => setFilters({ status: event.target.value as StatusFilter })}>
          {STATUSES.map(([value, label]) => (
            <option key={value} value={value}>{t(label)}</option>
          ))}
        </select>
      </div>
      {visible.length === 0 ? (
        <div className="quest-empty">
          <strong>{t('nothingFound')}</strong>
          <span>{t('nothingFoundHint')}</span>
          <button type="button" className="button small" onClick={resetFilters}>
            {t('reset')}
          </button>
        </div>
      ) : (
        <ul className="quest-rows">
          {visible.map((quest) => (
            <QuestRow
              key={quest.node.id}
              quest={quest}
              record={records[quest.node.id]}
              selected={quest.node.id === selectedId}
              statusText={rowStatus(quest)}
            />
          ))}
        </ul>
      )}
      {/* Where the data comes from, for a bug report: out of the way of the list. */}
      <details className="quest-strip">
        <summary>
          {t('tasks')} {graph.nodes.length} · {graph.game_version}
        </summary>
        {graph.source} · {t('rev')} {graph.revision} · {formatDate(graph.generated_at)}
      </details>
    </section>
  );
}
