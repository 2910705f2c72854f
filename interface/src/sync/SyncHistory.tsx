import { useEffect } from 'react';
import { msg, useLocale } from '../shell/i18n/locale';
import { hasUndo, useSyncStatus } from './syncStatus';

const count = (detail: unknown, member: string) => {
  const value = (detail as Record<string, unknown> | null)?.[member];
  return typeof value === 'number' ? value : Array.isArray(value) ? value.length : 0;
};

function localTime(value: unknown, localeTag: string): string {
  const date = typeof value === 'number' ? new Date(value * 1000) : new Date(String(value));
  return Number.isNaN(date.getTime()) ? '' : date.toLocaleString(localeTag);
}

/** The account card's synchronisation part: pending changes, the last runs and the undo. */
export function SyncHistory() {
  const { locale } = useLocale();
  const { pending, cardSummary, activity, busy, refresh, synchronizeFromCard, undo } = useSyncStatus();
  useEffect(() => {
    void refresh();
  }, [refresh]);
  const tag = locale === 'zh' ? 'zh-CN' : locale === 'ru' ? 'ru-RU' : 'en-US';
  return (
    <div className="sync-history" data-testid="sync-history">
      <p className="status-line">
        {msg('sync.pending')}
        <strong data-sync-pending>{pending}</strong>
      </p>
      {cardSummary && (
        <p className="status-line" data-sync-summary>
          {msg('sync.synchronized')}
          {localTime(cardSummary.updatedAt, tag)}
          {msg('sync.uploadedInline')}
          {cardSummary.uploaded}
          {msg('sync.downloadedInline')}
          {cardSummary.downloaded}
          {cardSummary.conflicts > 0 && `${msg('sync.mergedInline')}${cardSummary.conflicts}`}
          {cardSummary.heldBack > 0 && `${msg('sync.heldBackInline')}${cardSummary.heldBack}`}
        </p>
      )}
      {activity.length === 0 ? (
        <p className="muted">{msg('sync.noHistory')}</p>
      ) : (
        <ul className="sync-activity">
          {activity.map((entry) => (
            <li key={String(entry.id)} className={`sync-entry status-${String(entry.status)}`}>
              <time>{localTime(entry.createdAt, tag)}</time>{' '}
              {entry.status === 'failure' ? (
                <span>{msg('sync.failed')}</span>
              ) : (
                <span>
                  {msg('sync.uploaded')} {count(entry.detail, 'uploaded')} · {msg('sync.downloaded')} {count(entry.detail, 'downloaded')}
                  {count(entry.detail, 'conflicts') > 0 && ` · ${msg('sync.conflicts')}: ${count(entry.detail, 'conflicts')}`}
                  {count(entry.detail, 'heldBack') > 0 && ` · ${msg('sync.heldBack')}: ${count(entry.detail, 'heldBack')}`}
                </span>
              )}
            </li>
          ))}
        </ul>
      )}
      <div className="card-actions">
        <button type="button" className="button primary" disabled={busy} onClick={() => void synchronizeFromCard()}>
          {msg('sync.synchronize')}
        </button>
        <button type="button" className="button" disabled={busy || !activity.some(hasUndo)} onClick={() => void undo()}>
          {msg('sync.undo')}
        </button>
      </div>
    </div>
  );
}
