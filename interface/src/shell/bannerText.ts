// Turns a failure into the data-state banner a view shows. These texts exist in Russian only.

import { ApiError } from './apiClient';

export type BannerTone = 'offline' | 'stale' | 'partial' | 'info';

export interface BannerText {
  tone: BannerTone;
  title: string;
  detail: string;
}

export function errorToBanner(error: unknown, subject = 'Внешние данные'): BannerText {
  if (error instanceof ApiError) {
    switch (error.code) {
      case 'offline':
        return {
          tone: 'offline',
          title: `${subject}: нет соединения`,
          detail: 'NOX API недоступен. Локальные функции продолжают работать.',
        };
      case 'timeout':
        return {
          tone: 'offline',
          title: `${subject}: превышено время ожидания`,
          detail: 'Запрос остановлен по тайм-ауту. Повторите попытку.',
        };
      case 'rate_limited':
        return { tone: 'partial', title: 'Достигнут лимит запросов', detail: 'Подождите перед повторной синхронизацией.' };
      case 'not_found':
        return {
          tone: 'partial',
          title: `${subject}: история ещё не накоплена`,
          detail: 'Для этого предмета в текущем вайпе пока нет сохранённых цен. Это не ошибка соединения.',
        };
      case 'server':
        return { tone: 'partial', title: `${subject}: ошибка сервера`, detail: 'Уже загруженные локальные данные сохранены.' };
      default:
        break;
    }
  }
  return {
    tone: 'partial',
    title: `${subject}: обновление не выполнено`,
    detail: error instanceof Error ? error.message : 'Повторите попытку позже.',
  };
}
