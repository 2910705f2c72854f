import { useEffect, useId, useMemo, useRef } from 'react';
import { useStore } from 'zustand';
import { applyRecommendation, currentRecommendation } from './lootActions';
import { lootCandidateStore, MAX_INNER_CELLS, MAX_QUANTITY, withDurability, withInnerCells, withQuantity } from './lootCandidate';
import { cells, containerCapacity, itemValue, markWouldRaiseValue, saleChannel, valuePerCell, type LootItem } from './lootItem';
import { useLoot } from './lootStore';
import { saleChannelName, useAccountingText } from './messages';
import type { Recommendation } from './replacement';
import { useRoubles } from './useRoubles';

const update = (change: (candidate: LootItem) => LootItem) => lootCandidateStore.getState().update(change);
const optionalNumber = (text: string) => (text.trim() === '' ? null : Number(text));

function NumberField({ label, value, min, max, onChange }: {
  label: string;
  value: number | undefined;
  min: number;
  max?: number;
  onChange(value: string): void;
}) {
  const id = useId();
  return (
    <label className="field" htmlFor={id}>
      {label}
      <input id={id} type="number" min={min} max={max} value={value ?? ''} onChange={(event) => onChange(event.target.value)} />
    </label>
  );
}

function Flag({ label, checked, onChange }: { label: string; checked: boolean; onChange(checked: boolean): void }) {
  return (
    <label className="loot-flag">
      <input type="checkbox" checked={checked} onChange={(event) => onChange(event.target.checked)} />
      {label}
    </label>
  );
}

function CandidateForm({ candidate }: { candidate: LootItem }) {
  const t = useAccountingText();
  const format = useRoubles();
  const capacity = containerCapacity(candidate);
  return (
    <div className="loot-candidate">
      <span className="eyebrow">{t('foundItems')}</span>
      <strong className="loot-candidate-name">{candidate.name}</strong>
      <span className="loot-row-facts">
        ₽ {format(itemValue(candidate))} · {saleChannelName(saleChannel(candidate), t)} · {cells(candidate)}
        {t('cellsUnit')} · {format(valuePerCell(candidate))}
        {t('perCell')}
      </span>
      <div className="loot-candidate-inputs">
        <NumberField label={t('quantity')} value={candidate.stackCount} min={1} max={MAX_QUANTITY} onChange={(text) => update((item) => withQuantity(item, Number(text)))} />
        <NumberField
          label={t('strength')}
          value={candidate.durability}
          min={0}
          onChange={(text) => update((item) => withDurability(item, optionalNumber(text), item.maxDurability ?? null))}
        />
        <NumberField
          label={t('maxStrength')}
          value={candidate.maxDurability}
          min={0}
          onChange={(text) => update((item) => withDurability(item, item.durability ?? null, optionalNumber(text)))}
        />
        <NumberField
          label={t('insideCells')}
          value={capacity.internal}
          min={0}
          max={MAX_INNER_CELLS}
          onChange={(text) => update((item) => withInnerCells(item, Number(text)))}
        />
      </div>
      {capacity.internal > 0 && (
        <p className="muted loot-note">
          {t('container')}
          {capacity.external}
          {t('external')}
          {capacity.internal}
          {t('internal')}
          {capacity.net}
          {t('attachmentNote')}
        </p>
      )}
      <div className="loot-flags">
        <Flag label={t('neededForTask')} checked={candidate.questRequired === true} onChange={(checked) => update((item) => ({ ...item, questRequired: checked }))} />
        <Flag label={t('foundInRaid')} checked={candidate.foundInRaid === true} onChange={(checked) => update((item) => ({ ...item, foundInRaid: checked }))} />
      </div>
      {candidate.questRequired && <p className="loot-note">{t('questProtectedNotice')}</p>}
      {markWouldRaiseValue(candidate) && (
        <p className="muted loot-note" data-testid="flea-needs-mark">
          {t('fleaNeedsMark')} {format(valuePerCell({ ...candidate, foundInRaid: true }))}
          {t('perCell')}
        </p>
      )}
    </div>
  );
}

function RecommendationView({ candidate, recommendation }: { candidate: LootItem; recommendation: Recommendation }) {
  const t = useAccountingText();
  const format = useRoubles();
  if (recommendation.kind === 'none') {
    return (
      <div className="loot-recommendation leave" role="status">
        <span className="eyebrow">{t('recommendation')}</span>
        <strong className="loot-verdict">{t('leave')}</strong>
        <p>{recommendation.reason ?? t('leaveReason')}</p>
        <Notes recommendation={recommendation} />
      </div>
    );
  }
  return (
    <div className={`loot-recommendation ${recommendation.kind}`} role="status">
      <span className="eyebrow">{t('recommendation')}</span>
      <strong className="loot-verdict">{recommendation.kind === 'replace' ? t('replace') : t('pickUp')}</strong>
      <p>{recommendation.reason}</p>
      <Notes recommendation={recommendation} />
      <strong className="loot-gain">
        {t('gainPrefix')}
        {format(recommendation.gain)}
      </strong>
      <button type="button" className="button primary" onClick={() => applyRecommendation(candidate)}>
        {t('applyToBackpack')}
      </button>
    </div>
  );
}

function Notes({ recommendation }: { recommendation: Recommendation }) {
  const t = useAccountingText();
  return (
    <>
      {recommendation.notes.length > 0 && (
        <ul className="loot-notes">
          {recommendation.notes.map((note) => (
            <li key={note}>{note}</li>
          ))}
        </ul>
      )}
      {recommendation.protectedItems.length > 0 && (
        <p className="muted loot-note">
          {t('blowoutProtected')}
          {recommendation.protectedItems.map((item) => item.name).join(', ')}
        </p>
      )}
    </>
  );
}

export function ReplacementPanel() {
  const t = useAccountingText();
  const titleId = useId();
  const candidate = useStore(lootCandidateStore, (state) => state.candidate);
  const capacity = useLoot((state) => state.capacity);
  const gridWidth = useLoot((state) => state.gridWidth);
  const items = useLoot((state) => state.items);
  const recommendation = useMemo(
    () => (candidate ? currentRecommendation(candidate, { capacity, gridWidth, items }) : null),
    [candidate, capacity, gridWidth, items],
  );
  // The verdict sits below the search results: a newly chosen item brings it into sight.
  const panel = useRef<HTMLElement>(null);
  const candidateId = candidate?.id;
  useEffect(() => {
    if (candidateId) panel.current?.scrollIntoView?.({ block: 'start', behavior: 'smooth' });
  }, [candidateId]);

  return (
    <section ref={panel} className="panel loot-solution" aria-labelledby={titleId}>
      <span className="eyebrow">{t('solutionEyebrow')}</span>
      <h2 id={titleId}>{t('solutionTitle')}</h2>
      {candidate && recommendation ? (
        <>
          <CandidateForm candidate={candidate} />
          <RecommendationView candidate={candidate} recommendation={recommendation} />
        </>
      ) : (
        <p className="muted">{t('noCandidate')}</p>
      )}
    </section>
  );
}
