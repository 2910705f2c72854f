import { useId } from 'react';
import { useStore } from 'zustand';
import { useLocale } from '../shell/i18n/locale';
import { formatRoubles } from '../shell/i18n/numbers';
import { itemValuePerCell, type CatalogItem } from './catalogItem';
import { itemSearchStore, SHOWN_RESULTS } from './itemSearchStore';
import { useAccountingText, type AccountingMessage } from './messages';

interface ItemRowProps {
  item: CatalogItem;
  t: (key: AccountingMessage) => string;
  format: (value: number) => string;
  onChoose?: (item: CatalogItem) => void;
}

function ItemRow({ item, t, format, onChoose }: ItemRowProps) {
  const flea = item.flea_price ?? item.avg_24h_price ?? 0;
  return (
    <li className="item-result" data-item-id={item.id}>
      {item.icon_url ? (
        <img className="item-icon" src={item.icon_url} alt="" loading="lazy" decoding="async" />
      ) : (
        <span className="item-icon missing" role="img" aria-label={t('iconMissing')} />
      )}
      <div className="item-text">
        <strong className="item-name">{item.name}</strong>
        <span className="item-prices">
          {`${item.width}×${item.height}`}
          {t('flea')}
          {format(flea)}
        </span>
        <span className="item-trader">
          {item.best_trader_name ?? t('trader')} {format(item.best_trader_price ?? 0)}
        </span>
      </div>
      <span className="item-per-cell">
        {format(itemValuePerCell(item))}
        {t('perCell')}
      </span>
      {onChoose && (
        <button type="button" className="item-choose" aria-label={`${t('chooseResult')}: ${item.name}`} onClick={() => onChoose(item)} />
      )}
    </li>
  );
}

/** With `onChoose`, each result row can be chosen. */
export function ItemSearchPanel({ onChoose }: { onChoose?: (item: CatalogItem) => void }) {
  const t = useAccountingText();
  const { tag } = useLocale();
  const inputId = useId();
  const query = useStore(itemSearchStore, (state) => state.query);
  const status = useStore(itemSearchStore, (state) => state.status);
  const results = useStore(itemSearchStore, (state) => state.results);
  const format = (value: number) => formatRoubles(value, tag);
  const shown = results.slice(0, SHOWN_RESULTS);

  return (
    <section className="panel item-search" aria-labelledby={`${inputId}-title`}>
      <span className="eyebrow">{t('searchEyebrow')}</span>
      <h2 id={`${inputId}-title`}>{t('searchTitle')}</h2>
      <label className="field" htmlFor={inputId}>
        {t('searchLabel')}
        <input
          id={inputId}
          type="search"
          value={query}
          placeholder={t('searchPlaceholder')}
          autoComplete="off"
          spellCheck={false}
          onChange={(event) => itemSearchStore.getState().setQuery(event.target.value)}
        />
      </label>
      <p className="muted item-search-hint">{t('searchHint')}</p>
      <div className="item-search-state" role="status" aria-live="polite">
        {status === 'waiting' && shown.length === 0 && <span className="muted">{t('searching')}</span>}
        {status === 'done' && shown.length === 0 && (
          <span>
            <strong>{t('nothingFound')}</strong> <span className="muted">{t('nothingFoundHint')}</span>
          </span>
        )}
      </div>
      {shown.length > 0 && (
        <ul className={`item-results${status === 'waiting' ? ' stale' : ''}`} aria-label={t('results')}>
          {shown.map((item) => (
            <ItemRow key={item.id} item={item} t={t} format={format} onChoose={onChoose} />
          ))}
        </ul>
      )}
    </section>
  );
}
