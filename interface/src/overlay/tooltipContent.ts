// What an item box's tooltip says: prices of both channels with the better one, worth per cell,
// size, and the candidates of a region recognition was unsure of. Plain text, no markup.

import type { Locale } from '../preferences/preferences';
import { localeTag } from '../shell/i18n/localeTag';
import { formatRoubles } from '../shell/i18n/numbers';
import type { AnalysedItem } from './lootAnalysis';
import { overlayTextFor } from './overlayText';

export interface PriceLine {
  label: string;
  text: string;
  best: boolean;
}

export interface TooltipContent {
  header: string;
  name: string;
  tier: string;
  flea: PriceLine;
  trader: PriceLine;
  /** The better channel's name and, when both pay and differ, how much better it is. */
  bestExit: string;
  value: string;
  perCell: string;
  size: string;
  note: string | null;
  /** Only for a region without a match: up to three, "1. Name · 87%". */
  candidates: { itemId: string; text: string }[];
  footer: string;
}

/** "₽ " and the amount, or "—" when there is nothing to get. */
export function priceText(amount: number | undefined, locale: Locale): string {
  return amount !== undefined && amount > 0 ? `₽ ${formatRoubles(amount, localeTag(locale))}` : '—';
}

export function cellsText(count: number, locale: Locale): string {
  if (locale === 'en') return `${count} ${count === 1 ? 'cell' : 'cells'}`;
  if (locale === 'zh') return `${count} 格`;
  return `${count} ${count === 1 ? 'слот' : count < 5 ? 'слота' : 'слотов'}`;
}

const TIERS: Record<Locale, Record<AnalysedItem['quality'], string>> = {
  ru: { legendary: 'LEGENDARY', epic: 'EPIC', rare: 'RARE', uncommon: 'UNCOMMON', common: 'COMMON' },
  en: { legendary: 'LEGENDARY', epic: 'EPIC', rare: 'RARE', uncommon: 'UNCOMMON', common: 'COMMON' },
  zh: { legendary: '传说', epic: '史诗', rare: '稀有', uncommon: '优秀', common: '普通' },
};

const twoDigits = (value: number) => String(value).padStart(2, '0');

/** "обновлено HH:MM" from the catalogue's update time, or the local cache's name without one. */
export function catalogueFooter(updatedAt: string | null, locale: Locale): string {
  const t = overlayTextFor(locale);
  const time = updatedAt ? new Date(updatedAt) : null;
  if (!time || Number.isNaN(time.getTime())) return t('localCache');
  return `${t('updated')}${twoDigits(time.getHours())}:${twoDigits(time.getMinutes())}`;
}

export function tooltipContent(entry: AnalysedItem, locale: Locale, catalogUpdatedAt: string | null): TooltipContent {
  const t = overlayTextFor(locale);
  const { item } = entry;
  const flea = item.fleaPrice ?? 0;
  const trader = item.traderPrice ?? 0;
  const fleaBest = flea > 0 && flea >= trader;
  const traderBest = trader > 0 && !fleaBest;
  const traderLabel = item.traderName ? item.traderName.toLocaleUpperCase(localeTag(locale)) : t('trader');
  let bestExit = fleaBest ? t('flea') : traderBest ? traderLabel : '—';
  if (flea > 0 && trader > 0 && flea !== trader) bestExit += ` · ${t('betterBy')}${Math.round((Math.max(flea, trader) / Math.min(flea, trader) - 1) * 100)}%`;
  const cellCount = entry.region.width * entry.region.height;
  const candidates = entry.best
    ? []
    : entry.region.candidates.slice(0, 3).map((candidate, index) => ({ itemId: candidate.itemId, text: `${index + 1}. ${candidate.name} · ${Math.round(candidate.confidence)}%` }));
  return {
    header: `${t('itemPrefix')}${entry.region.width}×${entry.region.height}`,
    name: item.identified ? item.name : t('unidentified'),
    tier: TIERS[locale][entry.quality],
    flea: { label: t('flea'), text: priceText(flea, locale), best: fleaBest },
    trader: { label: traderLabel, text: priceText(trader, locale), best: traderBest },
    bestExit,
    value: priceText(entry.value, locale),
    perCell: priceText(entry.valuePerCell, locale),
    size: cellsText(cellCount, locale),
    note: entry.replacement?.text ?? null,
    candidates,
    footer: catalogueFooter(catalogUpdatedAt, locale),
  };
}
