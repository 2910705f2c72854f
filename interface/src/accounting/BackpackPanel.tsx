import { useId, useMemo } from 'react';
import { contentOrder, summarizeBackpack } from './backpackSummary';
import { clearBackpack, deleteItem, moveItem } from './lootActions';
import { containerCapacity, isProtected, itemValue, saleChannel, valuePerCell, type LootItem } from './lootItem';
import { useLoot } from './lootStore';
import { saleChannelName, useAccountingText } from './messages';
import { useRoubles } from './useRoubles';

const MAIN_GRID = '';

function SummaryFigures() {
  const t = useAccountingText();
  const format = useRoubles();
  const capacityId = useId();
  const widthId = useId();
  const capacity = useLoot((state) => state.capacity);
  const gridWidth = useLoot((state) => state.gridWidth);
  const items = useLoot((state) => state.items);
  const summary = useMemo(() => summarizeBackpack({ capacity, gridWidth, items }), [capacity, gridWidth, items]);

  return (
    <section className="panel loot-summary" aria-label={t('backpackValue')}>
      <div className="loot-figure" data-figure="value">
        <span className="eyebrow">{t('backpackValue')}</span>
        <strong>₽ {format(summary.totalValue)}</strong>
        <small className="muted">
          {summary.itemCount}
          {t('itemsCount')}
          {summary.topLevelCount}
        </small>
      </div>
      <div className="loot-figure" data-figure="placement">
        <span className="eyebrow">{t('placement2d')}</span>
        <strong>
          {summary.used} / {summary.grid.cells}
        </strong>
        <small className={summary.fits ? 'muted' : 'loot-warning'}>
          {summary.fits ? `${summary.free}${t('formConfirmed')}` : t('geometryDoesNotFit')}
        </small>
      </div>
      <div className="loot-figure loot-net" data-figure="net">
        <span className="eyebrow">{t('backpackNet')}</span>
        <div className="loot-net-inputs">
          <label className="field" htmlFor={capacityId}>
            {t('totalCapacity')}
            <input
              id={capacityId}
              type="number"
              min={1}
              max={100}
              value={capacity}
              onChange={(event) => useLoot.getState().setCapacity(event.target.valueAsNumber)}
            />
          </label>
          <label className="field" htmlFor={widthId}>
            {t('gridWidth')}
            <input
              id={widthId}
              type="number"
              min={1}
              max={20}
              value={gridWidth}
              onChange={(event) => useLoot.getState().setGridWidth(event.target.valueAsNumber)}
            />
          </label>
        </div>
        <small className="muted">
          {summary.grid.width}×{summary.grid.height}
          {t('incompleteRow')}
        </small>
      </div>
    </section>
  );
}

function ContentRow({ item, containers, format }: { item: LootItem; containers: LootItem[]; format: (value: number) => string }) {
  const t = useAccountingText();
  const inner = containerCapacity(item).internal;
  const stack = item.stackCount ?? 1;
  const tags = `${item.foundInRaid ? t('fir') : ''}${item.questRequired ? t('quest') : ''}${item.source}`;
  const targets = containers.filter((container) => container.id !== item.id);
  return (
    <li className={isProtected(item) ? 'loot-row protected' : 'loot-row'} data-loot-id={item.id}>
      <span className="loot-size">
        {item.width}×{item.height}
      </span>
      <div className="loot-row-text">
        <strong className="item-name">
          {item.parentId !== undefined && '↳ '}
          {item.name}
        </strong>
        <span className="loot-row-facts">
          ₽ {format(itemValue(item))} · {saleChannelName(saleChannel(item), t)}
          {inner > 0 && ` · ${t('inside')}${inner}`}
          {stack > 1 && ` · ×${stack}`}
          {' · '}
          {tags}
          {isProtected(item) && <span className="tag">{t('protectedMark')}</span>}
        </span>
      </div>
      <span className="item-per-cell">
        {format(valuePerCell(item))}
        {t('perCell')}
      </span>
      {containers.length > 0 && (
        <select
          aria-label={`${t('placementSelect')}: ${item.name}`}
          value={item.parentId ?? MAIN_GRID}
          onChange={(event) => moveItem(item.id, event.target.value === MAIN_GRID ? null : event.target.value)}
        >
          <option value={MAIN_GRID}>{t('mainGrid')}</option>
          {targets.map((container) => (
            <option key={container.id} value={container.id}>
              {container.name} {container.containerGrid?.width}×{container.containerGrid?.height}
            </option>
          ))}
        </select>
      )}
      <button type="button" className="button small danger" aria-label={`${t('deleteItem')}: ${item.name}`} onClick={() => deleteItem(item.id)}>
        {t('deleteItem')}
      </button>
    </li>
  );
}

function BackpackContent() {
  const t = useAccountingText();
  const format = useRoubles();
  const titleId = useId();
  const items = useLoot((state) => state.items);
  const rows = useMemo(() => contentOrder(items), [items]);
  const containers = useMemo(() => items.filter((item) => item.containerGrid !== undefined), [items]);

  return (
    <section className="panel loot-content" aria-labelledby={titleId}>
      <div className="loot-panel-head">
        <div>
          <span className="eyebrow">{t('contentEyebrow')}</span>
          <h2 id={titleId}>{t('contentTitle')}</h2>
        </div>
        <button type="button" className="button small" disabled={items.length === 0} onClick={clearBackpack}>
          {t('clearBackpack')}
        </button>
      </div>
      {rows.length === 0 ? (
        <p className="muted">{t('emptyBackpack')}</p>
      ) : (
        <ul className="loot-rows">
          {rows.map((item) => (
            <ContentRow key={item.id} item={item} containers={containers} format={format} />
          ))}
        </ul>
      )}
    </section>
  );
}

export function BackpackPanel() {
  return (
    <>
      <SummaryFigures />
      <BackpackContent />
    </>
  );
}
