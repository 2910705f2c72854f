import { useEffect, useMemo, useState } from 'react';
import { useStore } from 'zustand';
import { usePreference } from '../preferences/preferencesStore';
import { api } from '../shell/apiClient';
import { errorToBanner } from '../shell/bannerText';
import { DEEP_LINK_EVENT } from '../shell/deepLinks';
import { DataStateBanner } from '../shell/widgets/DataStateBanner';
import { DataLayers } from './DataLayers';
import { applyPendingLink } from './knowledgeLinks';
import { useKnowledgeProgress } from './knowledgeProgressStore';
import { useKnowledgeView } from './knowledgeViewStore';
import { MapPanel } from './MapPanel';
import { PreparationPanel } from './PreparationPanel';
import { useKnowledgeText } from './messages';
import { QuestDetail } from './QuestDetail';
import { QuestList } from './QuestList';
import { SquadHub } from '../squad/SquadHub';
import { indexQuests } from './questList';
import { COMMUNITY_FALLBACK_SOURCE, questMap, questRelations, type QuestGraph } from './questGraph';
import type { QuestProgress } from './progress';
import { JAEGER_UNLOCK_QUEST, seasonReasonText, seasonReasons, type SeasonContext } from './season';
import { findWorldMap, loadWorldLayers, mapImageUrl, type WorldLayersFile } from './worldLayers';
import './knowledge.css';

function useDeepLinks(graph: QuestGraph | null): void {
  useEffect(() => {
    applyPendingLink(graph);
    const onLink = () => applyPendingLink(graph);
    window.addEventListener(DEEP_LINK_EVENT, onLink);
    return () => window.removeEventListener(DEEP_LINK_EVENT, onLink);
  }, [graph]);
}

function useWorldLayers(): WorldLayersFile | null {
  const [file, setFile] = useState<WorldLayersFile | null>(null);
  useEffect(() => {
    let alive = true;
    void loadWorldLayers().then((loaded) => alive && setFile(loaded));
    return () => {
      alive = false;
    };
  }, []);
  return file;
}

function KnowledgeLayout({ graph, worldLayers }: { graph: QuestGraph; worldLayers: WorldLayersFile | null }) {
  const t = useKnowledgeText();
  const locale = usePreference('locale');
  const records = useStore(useKnowledgeProgress, (state) => state.records);
  const progression = useStore(useKnowledgeProgress, (state) => state.progression);
  const selectedId = useKnowledgeView((state) => state.selectedId);
  const relations = useMemo(() => questRelations(graph), [graph]);
  const nodes = useMemo(() => new Map(graph.nodes.map((node) => [node.id, node])), [graph]);
  // Availability reads the records only for the quest that unlocks Jaeger: other progress changes
  // must not re-index the whole graph.
  const jaegerRecord = records[JAEGER_UNLOCK_QUEST];
  const season = useMemo((): SeasonContext => {
    const relevant: Record<string, QuestProgress> = jaegerRecord ? { [JAEGER_UNLOCK_QUEST]: jaegerRecord } : {};
    return { progression, records: relevant };
  }, [progression, jaegerRecord]);
  const quests = useMemo(() => indexQuests(graph, season), [graph, season]);
  const node = selectedId ? nodes.get(selectedId) : undefined;
  const map = node ? questMap(node) : null;
  const worldMap = findWorldMap(worldLayers, map);

  return (
    <div className="knowledge-layout">
      <QuestList graph={graph} quests={quests} records={records} />
      {node ? (
        <QuestDetail
          key={node.id}
          node={node}
          nodes={nodes}
          relations={relations}
          record={records[node.id]}
          records={records}
          reasons={seasonReasons(node, season).map((reason) => seasonReasonText(reason, locale))}
        />
      ) : (
        <section className="panel quest-detail muted">{t('selectQuest')}</section>
      )}
      {node && (
        <div className="map-column">
          <MapPanel node={node} />
          {worldLayers && worldMap && (
            <DataLayers key={worldMap.id} file={worldLayers} map={worldMap} fallbackPicture={map ? mapImageUrl(map, api.url) : null} />
          )}
        </div>
      )}
    </div>
  );
}

export default function KnowledgeView() {
  const t = useKnowledgeText();
  const language = usePreference('gameDataLocale');
  const graph = useKnowledgeView((state) => state.graph);
  const loadState = useKnowledgeView((state) => state.loadState);
  const error = useKnowledgeView((state) => state.error);
  const worldLayers = useWorldLayers();
  const reload = () => void useKnowledgeView.getState().load(language);

  useEffect(() => {
    void useKnowledgeView.getState().load(language);
  }, [language]);
  useDeepLinks(graph);

  return (
    <div className="knowledge-view" data-load-state={loadState}>
      {loadState === 'failed' && !graph && <DataStateBanner {...errorToBanner(error, t('subject'))} onAction={reload} />}
      {graph?.source === COMMUNITY_FALLBACK_SOURCE && (
        <DataStateBanner tone="partial" title={t('fallbackTitle')} detail={t('fallbackDetail')} onAction={reload} />
      )}
      {!graph && loadState !== 'failed' && (
        <section className="panel knowledge-loading" role="status">
          <p className="muted">{t('loading')}</p>
        </section>
      )}
      <SquadHub />
      {graph && <PreparationPanel graph={graph} />}
      {graph && <KnowledgeLayout graph={graph} worldLayers={worldLayers} />}
    </div>
  );
}
