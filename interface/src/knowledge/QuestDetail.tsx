import { useEffect, useMemo, useState } from 'react';
import { usePreference } from '../preferences/preferencesStore';
import { createRequestGuard } from '../shell/requestGuard';
import { ConfirmDialog } from '../shell/widgets/ConfirmDialog';
import { DataStateBanner } from '../shell/widgets/DataStateBanner';
import { useLocaleDate } from './format';
import { loadGuides, type Guide } from './guides';
import { useKnowledgeProgress } from './knowledgeProgressStore';
import { useKnowledgeText } from './messages';
import { NOTE_LIMIT, QUEST_STATUSES, type QuestProgress, type QuestStatus } from './progress';
import { blockersOf, followUpsOf, type QuestNode, type QuestRelations } from './questGraph';
import { effectiveStatus } from './questList';
import { useKnowledgeView } from './knowledgeViewStore';

const STATUS_ORDER: readonly QuestStatus[] = ['planned', 'locked', 'ready', 'active', 'completed', 'failed'];
const MAX_CHAIN_NAMES = 5;
const MAX_FOLLOW_UPS = 12;

function QuestLink({ node }: { node: QuestNode | undefined }) {
  if (!node) return null;
  return (
    <button type="button" className="chip" onClick={() => useKnowledgeView.getState().select(node.id)}>
      {node.name}
    </button>
  );
}

function useGuides(questId: string) {
  const language = usePreference('gameDataLocale');
  const [state, setState] = useState<{ guides: Guide[]; failed: boolean }>({ guides: [], failed: false });
  const [attempt, setAttempt] = useState(0);
  const guard = useMemo(() => createRequestGuard(), []);
  useEffect(() => {
    const ticket = guard.begin();
    loadGuides(questId, language, ticket.signal).then(
      (guides) => ticket.isCurrent() && setState({ guides, failed: false }),
      () => ticket.isCurrent() && setState({ guides: [], failed: true }),
    );
  }, [guard, questId, language, attempt]);
  useEffect(() => () => guard.cancel(), [guard]);
  return { ...state, retry: () => setAttempt((n) => n + 1) };
}

function Guides({ questId }: { questId: string }) {
  const t = useKnowledgeText();
  const formatDate = useLocaleDate();
  const { guides, failed, retry } = useGuides(questId);
  return (
    <section className="quest-section">
      <span className="eyebrow">{t('guidesEyebrow')}</span>
      <h3>{t('guidesTitle')}</h3>
      {failed && <DataStateBanner compact tone="partial" title={t('guidesPartialTitle')} detail={t('guidesPartialDetail')} onAction={retry} />}
      {guides.length === 0 && !failed && <p className="muted">{t('noGuides')}</p>}
      {guides.map((guide) => (
        <article key={guide.id} className="guide">
          <strong>{guide.title}</strong>
          <p>{guide.summary}</p>
          <small className="muted">
            {guide.author} · {formatDate(guide.updated_at)}
          </small>
        </article>
      ))}
    </section>
  );
}

function NoteField({ questId, note }: { questId: string; note: string }) {
  const t = useKnowledgeText();
  const [draft, setDraft] = useState(note);
  // A note changed elsewhere (sync, import) replaces the draft.
  const [shownNote, setShownNote] = useState(note);
  if (note !== shownNote) {
    setShownNote(note);
    setDraft(note);
  }
  return (
    <section className="quest-section">
      <span className="eyebrow">{t('note')}</span>
      <textarea
        className="field"
        maxLength={NOTE_LIMIT}
        placeholder={t('notePlaceholder')}
        aria-label={t('note')}
        value={draft}
        onChange={(event) => setDraft(event.target.value)}
        onBlur={() => draft !== note && useKnowledgeProgress.getState().setNote(questId, draft)}
      />
      <small className="muted">
        {draft.length}
        {t('noteCounter')}
      </small>
    </section>
  );
}

function Rewards({ node }: { node: QuestNode }) {
  const t = useKnowledgeText();
  const rewards = node.finish_rewards ?? {};
  const items = rewards.items ?? [];
  const standing = rewards.trader_standing ?? [];
  const skills = rewards.skill_levels ?? [];
  const unlocks = rewards.unlocks ?? [];
  if (items.length + standing.length + skills.length + unlocks.length === 0) return null;
  return (
    <section className="quest-section">
      <span className="eyebrow">{t('rewards')}</span>
      <ul className="reward-list">
        {items.map((item, i) => (
          <li key={`i${i}`}>
            {item.icon_url && <img src={item.icon_url} alt="" width={24} height={24} />} {item.name} ×{item.count}
          </li>
        ))}
        {standing.map((entry, i) => (
          <li key={`s${i}`}>
            {t('standing')} {entry.trader_name} {entry.standing > 0 ? '+' : ''}
            {entry.standing}
          </li>
        ))}
        {skills.map((entry, i) => (
          <li key={`k${i}`}>
            {t('skill')}: {entry.skill} +{entry.level}
          </li>
        ))}
        {unlocks.map((entry, i) => (
          <li key={`u${i}`}>
            {t('unlocks')} · {entry.item_name ?? entry.name}
            {entry.level !== null && entry.level !== undefined ? `${t('loyaltyLevel')} ${entry.level}` : ''}
          </li>
        ))}
      </ul>
    </section>
  );
}

function Objectives({ node, record }: { node: QuestNode; record: QuestProgress | undefined }) {
  const t = useKnowledgeText();
  const store = useKnowledgeProgress.getState();
  return (
    <section className="quest-section">
      <span className="eyebrow">{t('objectives')}</span>
      <ol className="objective-list">
        {node.objectives.map((objective, index) => {
          const required = objective.required_count ?? 1;
          const objectiveId = objective.id;
          const progress = objectiveId ? record?.objectives[objectiveId] : undefined;
          const references = objective.references ?? [];
          return (
            <li key={objective.id ?? `n${index}`} className="objective">
              <div className="objective-head">
                {objectiveId && (
                  <input
                    type="checkbox"
                    aria-label={objective.description}
                    checked={progress?.complete ?? false}
                    onChange={(event) =>
                      store.setObjectiveProgress(node.id, objectiveId, {
                        complete: event.target.checked,
                        current: event.target.checked ? required : 0,
                        required,
                      })
                    }
                  />
                )}
                <span>{objective.description}</span>
              </div>
              {references.length > 0 && (
                <div className="chips">
                  {references.map((reference) => (
                    <span key={reference.id} className="chip">
                      {reference.icon_url && <img src={reference.icon_url} alt="" width={16} height={16} />}
                      {reference.name}
                      {reference.count !== undefined && ` ×${reference.count}`}
                    </span>
                  ))}
                </div>
              )}
              <small className="muted">
                {objective.maps.length > 0 ? objective.maps.join(', ') : t('anyLocation')}
                {objective.map_floor ? ` · ${objective.map_floor}` : ''}
              </small>
              {objectiveId && (
                <label className="objective-count">
                  <input
                    type="number"
                    min={0}
                    max={required}
                    value={progress?.current ?? 0}
                    onChange={(event) =>
                      store.setObjectiveProgress(node.id, objectiveId, {
                        current: Math.min(required, Number(event.target.value)),
                        required,
                      })
                    }
                  />
                  / {required}
                  {objective.found_in_raid ? t('fir') : ''}
                </label>
              )}
            </li>
          );
        })}
      </ol>
    </section>
  );
}

export function QuestDetail({ node, nodes, relations, record, records, reasons }: {
  node: QuestNode;
  nodes: ReadonlyMap<string, QuestNode>;
  relations: QuestRelations;
  record: QuestProgress | undefined;
  records: Readonly<Record<string, QuestProgress>>;
  reasons: readonly string[];
}) {
  const t = useKnowledgeText();
  const [chainOpen, setChainOpen] = useState(false);
  const walk = useMemo(() => {
    try {
      return { blockers: blockersOf(node.id, relations, (id) => records[id]?.status === 'completed'), error: null };
    } catch (error) {
      return { blockers: [], error: error instanceof Error ? error.message : String(error) };
    }
  }, [node.id, relations, records]);
  const followUps = useMemo(() => followUpsOf(node.id, relations), [node.id, relations]);

  if (walk.error) {
    return (
      <section className="panel quest-detail" role="alert">
        <h2>{node.name}</h2>
        <p className="quest-error">{walk.error}</p>
      </section>
    );
  }

  const store = useKnowledgeProgress.getState();
  const locked = reasons.length > 0;
  const status = effectiveStatus(!locked, record);
  const completed = status === 'completed';
  const blockerNames = walk.blockers.map((id) => nodes.get(id)?.name ?? id);
  const chooseStatus = (next: QuestStatus) => {
    if (next === 'completed' && walk.blockers.length > 0) setChainOpen(true);
    else store.setStatus(node.id, next);
  };
  const completion = record?.status === 'completed' ? record.completion : undefined;

  return (
    <section className="panel quest-detail" aria-label={node.name}>
      <header className="quest-header">
        <span className="eyebrow">
          {node.trader} · {t('level')} {node.min_player_level ?? '—'}
        </span>
        <h2>{node.name}</h2>
        <span className="tag">
          +{node.experience}
          {t('xp')}
        </span>
      </header>
      <div className="quest-controls">
        <label>
          <span className="muted">{t('jobStatus')}</span>
          <select value={status} onChange={(event) => chooseStatus(event.target.value as QuestStatus)}>
            {STATUS_ORDER.filter((value) => QUEST_STATUSES.includes(value)).map((value) => (
              <option key={value} value={value}>{t(`status_${value}`)}</option>
            ))}
          </select>
        </label>
        <button type="button" className="button small" aria-pressed={record?.bookmarked ?? false} onClick={() => store.toggleBookmark(node.id)}>
          {record?.bookmarked ? t('bookmarked') : t('bookmark')}
        </button>
      </div>
      {completion && (
        <p className="quest-completion" data-verification={completion.verification}>
          <strong>{completion.verification === 'verified' ? t('verified') : t('pending')}</strong>
          {' · '}
          {completion.source === 'dependency' ? t('sourceDependency') : completion.source === 'log' ? t('sourceLog') : t('sourceManual')}
        </p>
      )}
      {locked && !completed && (
        <section className="quest-section quest-season" data-testid="season-reasons">
          <strong>{t('seasonBlocked')}</strong>
          <ul>
            {reasons.map((reason) => (
              <li key={reason}>{reason}</li>
            ))}
          </ul>
          {status === 'locked' && <small className="muted">{t('seasonManualStatus')}</small>}
        </section>
      )}
      {walk.blockers.length > 0 && !completed && (
        <section className="quest-section">
          <strong>
            {t('blockers')}
            {walk.blockers.length}
            {t('blockersEnd')}
          </strong>
          <div className="chips">
            {walk.blockers.map((id) => (
              <QuestLink key={id} node={nodes.get(id)} />
            ))}
          </div>
        </section>
      )}
      {followUps.length > 0 && (
        <section className="quest-section">
          <strong>
            {t('opensChain')} {followUps.length}
          </strong>
          <div className="chips">
            {followUps.slice(0, MAX_FOLLOW_UPS).map((id) => (
              <QuestLink key={id} node={nodes.get(id)} />
            ))}
          </div>
        </section>
      )}
      <Rewards node={node} />
      <Objectives node={node} record={record} />
      <NoteField questId={node.id} note={record?.note ?? ''} />
      <Guides questId={node.id} />
      <ConfirmDialog
        open={chainOpen}
        tone="default"
        title={t('chainTitle')}
        body={
          <p>
            {t('chainFor')} «{node.name}» {t('chainStill')} {walk.blockers.length} {t('chainPrerequisites')}:{' '}
            {blockerNames.slice(0, MAX_CHAIN_NAMES).join(', ')}
            {blockerNames.length > MAX_CHAIN_NAMES ? t('chainOthers') : ''}. {t('chainExplain')}
          </p>
        }
        confirmLabel={t('chainYes')}
        cancelLabel={t('chainNo')}
        onConfirm={() => {
          store.completeQuestChain(node.id, walk.blockers);
          setChainOpen(false);
        }}
        onCancel={() => {
          store.setStatus(node.id, 'completed');
          setChainOpen(false);
        }}
        onDismiss={() => setChainOpen(false)}
      />
    </section>
  );
}
