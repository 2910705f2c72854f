// Texts of the loot view in the three interface languages. Every locale carries every key.

import { dictionary } from '../shell/i18n/dictionary';

const en = {
  searchEyebrow: 'ITEM SEARCH',
  searchTitle: 'Find an item',
  searchLabel: 'Item name',
  searchPlaceholder: 'Name or short name, at least 2 characters',
  searchHint: 'Prices come from the flea market and the best trader offer.',
  searching: 'Searching…',
  nothingFound: 'Nothing found',
  nothingFoundHint: 'Check the spelling or try a shorter part of the name.',
  results: 'Search results',
  flea: ' · flea ₽ ',
  trader: 'trader',
  perCell: '/cell',
  iconMissing: 'No icon',
};

export type AccountingMessage = keyof typeof en;

const ru: Record<AccountingMessage, string> = {
  searchEyebrow: 'ПОИСК ПРЕДМЕТА',
  searchTitle: 'Найти предмет',
  searchLabel: 'Название предмета',
  searchPlaceholder: 'Название или сокращение, не меньше 2 символов',
  searchHint: 'Цены — с барахолки и лучшее предложение торговца.',
  searching: 'Поиск…',
  nothingFound: 'Ничего не найдено',
  nothingFoundHint: 'Проверьте написание или введите часть названия короче.',
  results: 'Результаты поиска',
  flea: ' · барахолка ₽ ',
  trader: 'торговец',
  perCell: '/клетка',
  iconMissing: 'Нет иконки',
};

const zh: Record<AccountingMessage, string> = {
  searchEyebrow: '物品搜索',
  searchTitle: '查找物品',
  searchLabel: '物品名称',
  searchPlaceholder: '名称或简称，至少 2 个字符',
  searchHint: '价格来自跳蚤市场和商人的最高收购价。',
  searching: '搜索中…',
  nothingFound: '未找到结果',
  nothingFoundHint: '请检查拼写，或输入名称中更短的一部分。',
  results: '搜索结果',
  flea: ' · 跳蚤市场 ₽ ',
  trader: '商人',
  perCell: '/格',
  iconMissing: '无图标',
};

const { useText } = dictionary<AccountingMessage>({ en, ru, zh });

export const useAccountingText = useText;
