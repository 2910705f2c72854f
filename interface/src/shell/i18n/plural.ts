// Words that follow a count ("1 убийство", "3 убийства", "5 убийств"), chosen by the language's
// plural rules.

import { roundedDigits } from './numbers';

/** The forms of one word; `other` stands in for every category a language does not list. */
export type PluralForms = Readonly<Partial<Record<Intl.LDMLPluralRule, string>> & { other: string }>;

type Category = Intl.LDMLPluralRule;

// The interface's own languages follow their rules written here (the cardinal rules of the
// Unicode CLDR), as the numbers do: an Intl.PluralRules loads the engine's locale data and number
// code into the page. `whole` is the count's integer digits, `fractionDigits` how many fraction
// digits it shows.
const RULES: Readonly<Record<string, (whole: string, fractionDigits: number) => Category>> = {
  'en-US': (whole, fractionDigits) => (whole === '1' && fractionDigits === 0 ? 'one' : 'other'),
  'ru-RU': (whole, fractionDigits) => {
    if (fractionDigits > 0) return 'other';
    const last = Number(whole.slice(-1));
    const lastTwo = Number(whole.slice(-2));
    if (last === 1 && lastTwo !== 11) return 'one';
    if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14)) return 'few';
    return 'many';
  },
  'zh-CN': () => 'other',
};

// Intl's plural rules read a count as written with at most three fraction digits.
const PLURAL_FRACTION_DIGITS = 3;

const intlRules = new Map<string, Intl.PluralRules>();

function category(count: number, tag: string): Category {
  const rule = RULES[tag];
  const digits = rule && Number.isFinite(count) ? roundedDigits(Math.abs(count), PLURAL_FRACTION_DIGITS) : null;
  if (rule && digits) return rule(digits[0], digits[1].length);
  let intl = intlRules.get(tag);
  if (!intl) {
    intl = new Intl.PluralRules(tag);
    intlRules.set(tag, intl);
  }
  return intl.select(count);
}

export function pluralForm(count: number, tag: string, forms: PluralForms): string {
  return forms[category(count, tag)] ?? forms.other;
}
