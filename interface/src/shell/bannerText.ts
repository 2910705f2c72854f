// Turns a failure into the data-state banner a view shows, in the interface language.

import { ApiError } from './apiClient';
import { dictionary } from './i18n/dictionary';

export type BannerTone = 'offline' | 'stale' | 'partial' | 'info';

export interface BannerText {
  tone: BannerTone;
  title: string;
  detail: string;
}

const ru = {
  subject: 'Внешние данные',
  offline: ': нет соединения',
  offlineDetail: 'NOX API недоступен. Локальные функции продолжают работать.',
  timeout: ': превышено время ожидания',
  timeoutDetail: 'Запрос остановлен по тайм-ауту. Повторите попытку.',
  rateLimited: 'Достигнут лимит запросов',
  rateLimitedDetail: 'Подождите перед повторной синхронизацией.',
  notFound: ': история ещё не накоплена',
  notFoundDetail: 'Для этого предмета в текущем вайпе пока нет сохранённых цен. Это не ошибка соединения.',
  server: ': ошибка сервера',
  serverDetail: 'Уже загруженные локальные данные сохранены.',
  failed: ': обновление не выполнено',
  failedDetail: 'Повторите попытку позже.',
} as const;

type BannerWord = keyof typeof ru;

const en: Record<BannerWord, string> = {
  subject: 'External data',
  offline: ': no connection',
  offlineDetail: 'The NOX API cannot be reached. Local features keep working.',
  timeout: ': the request timed out',
  timeoutDetail: 'The request took too long and was stopped. Try again.',
  rateLimited: 'Request limit reached',
  rateLimitedDetail: 'Wait a moment before syncing again.',
  notFound: ': no history yet',
  notFoundDetail: 'No prices have been saved for this item in the current wipe yet. This is not a connection error.',
  server: ': server error',
  serverDetail: 'Local data already loaded is kept.',
  failed: ': update failed',
  failedDetail: 'Try again later.',
};

const zh: Record<BannerWord, string> = {
  subject: '外部数据',
  offline: '：无法连接',
  offlineDetail: '无法访问 NOX API。本地功能仍可正常使用。',
  timeout: '：请求超时',
  timeoutDetail: '请求因超时已停止，请重试。',
  rateLimited: '已达到请求上限',
  rateLimitedDetail: '请稍候再同步。',
  notFound: '：尚无历史数据',
  notFoundDetail: '当前赛季还没有保存该物品的价格。这不是连接错误。',
  server: '：服务器错误',
  serverDetail: '已加载的本地数据会保留。',
  failed: '：更新失败',
  failedDetail: '请稍后重试。',
};

const words = dictionary<BannerWord>({ ru, en, zh });

/** `subject` names what failed to load; the texts follow the interface language at the call. */
export function errorToBanner(error: unknown, subject = words.text('subject')): BannerText {
  const t = words.text;
  if (error instanceof ApiError) {
    switch (error.code) {
      case 'offline':
        return { tone: 'offline', title: `${subject}${t('offline')}`, detail: t('offlineDetail') };
      case 'timeout':
        return { tone: 'offline', title: `${subject}${t('timeout')}`, detail: t('timeoutDetail') };
      case 'rate_limited':
        return { tone: 'partial', title: t('rateLimited'), detail: t('rateLimitedDetail') };
      case 'not_found':
        return { tone: 'partial', title: `${subject}${t('notFound')}`, detail: t('notFoundDetail') };
      case 'server':
        return { tone: 'partial', title: `${subject}${t('server')}`, detail: t('serverDetail') };
      default:
        break;
    }
  }
  return {
    tone: 'partial',
    title: `${subject}${t('failed')}`,
    detail: error instanceof Error ? error.message : t('failedDetail'),
  };
}
