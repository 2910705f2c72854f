import { useEffect, useMemo, useState } from 'react';
import { useStore } from 'zustand';
import { usePreference } from '../preferences/preferencesStore';
import { api } from '../shell/apiClient';
import { errorToBanner } from '../shell/bannerText';
import { DEEP_LINK_EVENT, peekPendingDeepLink, takePendingDeepLink } from '../shell/deepLinks';
import { DataStateBanner } from '../shell/widgets/DataStateBanner';
import { DataLayers } from './DataLayers';
import { useKnowledgeProgress } from './knowledgeProgressStore';
import { useKnowledgeView } from './knowledgeViewStore';
import { MapPanel } from './MapPanel';
import { useKnowledgeText } from './messages';
import { QuestDetail } from './QuestDetail';
import { QuestList } from './QuestList';
import { indexQuests } from './questList';
import { COMMUNITY_FALLBACK_SOURCE, questMap, questRelations, type QuestGraph } from './questGraph';
import { seasonReasons } from './season';
import { findWorldMap, loadWorldLayers, mapImageUrl, type WorldLayersFile } from './worldLayers';
import './knowledge.css';

/** Acts on a pending deep link: a quest link once the graph is known, a planning link at once. */
function applyPendingLink(graph: QuestGraph | null): void {
  const link = peekPendingDeepLink();
  if (link?.kind === 'planning') {
    takePendingDeepLink();
    useKnowledgeProgress.getState().updateProgression({ gameMode: link.gameMode, wipeId: link.wipeId });
  } else if (link?.kind === 'quest' && graph) {
    takePendingDeepLink();
    if (graph.nodes.some((node) => node.id === link.questId)) useKnowledgeView.getState().select(link.questId);
  }
}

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
  const records = useStore(useKnowledgeProgress, (state) => state.records);
  const progression = useStore(useKnowledgeProgress, (state) => state.progression);
  const selectedId = useKnowledgeView((state) => state.selectedId);
  const relations = useMemo(() => questRelations(graph), [graph]);
  const nodes = useMemo(() => new Map(graph.nodes.map((node) => [node.id, node])), [graph]);
  const season = useMemo(() => ({ progression, records }), [progression, records]);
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
          reasons={seasonReasons(node, season)}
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
        <p className="muted knowledge-loading" role="status">
          {t('loading')}
        </p>
      )}
      {graph && <KnowledgeLayout graph={graph} worldLayers={worldLayers} />}
    </div>
  );
}
