import { useId } from 'react';
import { CURRENT_SEASON, MIN_QUERY_LENGTH, useMarket } from './marketStore';
import { useMarketText } from './messages';

export function ItemPicker() {
  const t = useMarketText();
  const query = useMarket((state) => state.query);
  const season = useMarket((state) => state.season);
  const seasonOptions = useMarket((state) => state.seasonOptions);
  const matches = useMarket((state) => state.matches);
  const loading = useMarket((state) => state.loading);
  const listId = useId();
  const market = useMarket.getState;

  return (
    <form
      className="panel market-picker"
      onSubmit={(event) => {
        event.preventDefault();
        void market().build();
      }}
    >
      <label className="field market-subject">
        <span className="eyebrow">{t('subject')}</span>
        <input
          type="search"
          value={query}
          placeholder={t('subjectPlaceholder')}
          autoComplete="off"
          aria-controls={matches.length > 0 ? listId : undefined}
          onChange={(event) => market().type(event.target.value)}
        />
      </label>
      <label className="field market-season">
        <span className="eyebrow">{t('season')}</span>
        <select value={season} onChange={(event) => void market().setSeason(event.target.value)}>
          {seasonOptions.map((id) => (
            <option key={id} value={id}>
              {id === CURRENT_SEASON ? t('currentSeason') : id}
            </option>
          ))}
        </select>
      </label>
      <button type="submit" className="button primary" disabled={loading || query.trim().length < MIN_QUERY_LENGTH}>
        {t('build')}
      </button>
      {matches.length > 0 && (
        <ul className="market-matches" id={listId} aria-label={t('matches')}>
          {matches.map((item) => (
            <li key={item.id}>
              <button type="button" className="market-match" data-item-id={item.id} onClick={() => void market().choose(item)}>
                {item.icon_url ? <img src={item.icon_url} alt="" width={32} height={32} loading="lazy" /> : <span className="icon-gap" />}
                <strong>{item.name}</strong>
                <small className="muted">
                  {[item.short_name, `${item.width}×${item.height}`].filter(Boolean).join(' · ')}
                </small>
              </button>
            </li>
          ))}
        </ul>
      )}
    </form>
  );
}
