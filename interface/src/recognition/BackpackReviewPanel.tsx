import { chosenRegions, REVIEW_CONTAINERS, type BackpackReview, type ReviewContainer } from './backpackReview';
import type { CaptionSignals } from './captionParser';
import type { RecognizedRegion } from './recognizer';
import { useScreenRecognition } from './screenRecognition';
import { useScreenText, type ScreenMessage } from './screenText';

const STATUS_TEXT: Record<RecognizedRegion['status'], ScreenMessage> = {
  matched: 'matched',
  unknown: 'unknownRegion',
  ambiguous: 'ambiguousRegion',
};
const CONTAINER_TEXT: Record<ReviewContainer, ScreenMessage> = {
  backpack: 'containerBackpack',
  secure: 'containerSecure',
  stash: 'containerStash',
};

function captionLine(signals: CaptionSignals, t: (key: ScreenMessage) => string): string {
  if (signals.signals.length === 0) return t('ocrNothing');
  const parts = [
    signals.stackCount === undefined ? '' : `×${signals.stackCount}`,
    signals.durability === undefined ? '' : `${signals.durability}/${signals.maxDurability}`,
    signals.foundInRaid ? t('fir') : '',
  ].filter(Boolean);
  return `${t('ocrPrefix')}${parts.join(' ')}`;
}

function RegionRow({ review, index, region, busy }: { review: BackpackReview; index: number; region: RecognizedRegion; busy: boolean }) {
  const t = useScreenText();
  const { choose, confirmSignals } = useScreenRecognition.getState();
  const chosen = review.choices[index];
  const signals = review.signals[index];
  return (
    <li className={`region-row status-${region.status}`} data-region={index}>
      <div className="region-head">
        <strong>
          {t('region')} {region.column + 1}:{region.row + 1}
        </strong>
        <span className="muted">
          {region.width}×{region.height}
        </span>
        <span className="tag">{t(STATUS_TEXT[region.status])}</span>
      </div>
      {signals && <small className="muted region-caption">{captionLine(signals, t)}</small>}
      <div className="region-candidates">
        <button type="button" className="button small" aria-pressed={!chosen} disabled={busy} onClick={() => choose(index, null)}>
          {t('dontAdd')}
        </button>
        {region.candidates.slice(0, 5).map((candidate, rank) => (
          <button
            key={candidate.itemId}
            type="button"
            className="button small"
            aria-pressed={chosen?.itemId === candidate.itemId}
            disabled={busy}
            title={candidate.itemId}
            onClick={() => choose(index, candidate)}
          >
            {rank + 1}. {candidate.name} <small className="muted">{candidate.itemId.slice(-6)}</small> {candidate.confidence}%
          </button>
        ))}
      </div>
      {chosen && signals && signals.signals.length > 0 && (
        <label className="region-confirm">
          <input type="checkbox" checked={review.confirmed[index] === true} onChange={(e) => confirmSignals(index, e.target.checked)} />
          {t('validateMetadata')}
        </label>
      )}
    </li>
  );
}

export function BackpackReviewPanel({ review, busy, onSaved, canSave }: { review: BackpackReview; busy: boolean; onSaved(): void; canSave: boolean }) {
  const t = useScreenText();
  const { clear, readSignatures, addBackpack, setContainer } = useScreenRecognition.getState();
  const { grid, regions, timing, confidence } = review.result;
  const chosen = chosenRegions(review).length;
  return (
    <section className="draft-review backpack-review" data-testid="backpack-review">
      <div className="draft-quality">
        <span className="eyebrow">{t('pipeline')}</span>
        <strong>
          {grid.columns}×{grid.rows} · {timing.totalMs}
          {t('ms')} · {confidence}%
        </strong>
      </div>
      <ul className="region-list">
        {regions.map((region, index) => (
          <RegionRow key={`${region.column}:${region.row}`} review={review} index={index} region={region} busy={busy} />
        ))}
      </ul>
      <p className="muted">{t('metadataNote')}</p>
      <label className="draft-field">
        <span>{t('container')}</span>
        <select value={review.container} onChange={(e) => setContainer(e.target.value as ReviewContainer)}>
          {REVIEW_CONTAINERS.map((container) => (
            <option key={container} value={container}>
              {t(CONTAINER_TEXT[container])}
            </option>
          ))}
        </select>
      </label>
      <div className="modal-actions">
        <button type="button" className="button" onClick={clear} disabled={busy}>
          {t('anotherShot')}
        </button>
        <button type="button" className="button" onClick={() => void readSignatures()} disabled={busy || chosen === 0}>
          {t('recognizeSignatures')}
        </button>
        <button type="button" className="button primary" disabled={!canSave || busy || chosen === 0} onClick={() => addBackpack() && onSaved()}>
          {t('add')} {chosen} {t('items')}
        </button>
      </div>
    </section>
  );
}
