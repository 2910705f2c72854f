// Where an item is used, from the knowledge service: quests that need it and barters that take
// it. Fetched once per game-data language and item; a failure reads as no known use and is
// asked again on the next hover.

import type { ApiClient } from '../shell/apiClient';
import type { Locale } from '../preferences/preferences';
import { localeTag } from '../shell/i18n/localeTag';
import { formatNumber } from '../shell/i18n/numbers';
import { finiteOrNull, isRecord, textOrNull } from '../shell/looseValues';
import { overlayTextFor } from './overlayText';

export const CONTEXT_TIMEOUT_MS = 8000;
const SHOWN = 3;

export interface ItemUsage {
  quests: string[];
  barters: { rewards: { name: string; count: number }[]; requiredCount: number; trader: string; level: number | null }[];
}

const NO_USAGE: ItemUsage = { quests: [], barters: [] };

export function parseItemUsage(answer: unknown): ItemUsage {
  if (!isRecord(answer)) return NO_USAGE;
  const list = (value: unknown) => (Array.isArray(value) ? value.filter(isRecord) : []);
  return {
    quests: list(answer.quests).map((quest) => textOrNull(quest.name)).filter((name): name is string => name !== null),
    barters: list(answer.barters).map((barter) => ({
      rewards: list(barter.rewards).map((reward) => ({ name: textOrNull(reward.name) ?? '?', count: finiteOrNull(reward.count) ?? 1 })),
      requiredCount: finiteOrNull(barter.required_count) ?? 1,
      trader: textOrNull(barter.trader) ?? '',
      level: finiteOrNull(barter.level),
    })),
  };
}

export interface UsageLines {
  heading: string | null;
  lines: string[];
}

/** The tooltip's context area: "ПРИМЕНЕНИЕ" and the total, then up to three quests and three barters. */
export function usageLines(usage: ItemUsage, locale: Locale): UsageLines {
  const t = overlayTextFor(locale);
  const total = usage.quests.length + usage.barters.length;
  if (total === 0) return { heading: null, lines: [t('notNeeded')] };
  const number = (value: number) => formatNumber(value, localeTag(locale), 2);
  const quests = usage.quests.slice(0, SHOWN).map((name) => `${t('quest')} ${name}`);
  const barters = usage.barters.slice(0, SHOWN).map((barter) => {
    const rewards = barter.rewards.map((reward) => `${reward.name} ×${number(reward.count)}`).join(', ');
    const level = barter.level !== null ? ` LL${barter.level}` : '';
    return `${t('barter')} ${rewards} — ${number(barter.requiredCount)}${t('pieces')}${barter.trader}${level}`;
  });
  return { heading: `${t('usage')} · ${total}`, lines: [...quests, ...barters] };
}

export interface ItemContextLoader {
  load(itemId: string, language: Locale): Promise<ItemUsage>;
}

export function createItemContextLoader(client: Pick<ApiClient, 'request'>): ItemContextLoader {
  const cache = new Map<string, Promise<ItemUsage>>();
  return {
    load(itemId, language) {
      const key = `${language}\u0000${itemId}`;
      let pending = cache.get(key);
      if (!pending) {
        const query = new URLSearchParams({ lang: language, mode: 'regular' });
        pending = client
          .request<unknown>(`/v1/knowledge/items/${encodeURIComponent(itemId)}/context?${query}`, { timeoutMs: CONTEXT_TIMEOUT_MS })
          .then(parseItemUsage, () => {
            cache.delete(key);
            return NO_USAGE;
          });
        cache.set(key, pending);
      }
      return pending;
    },
  };
}
