// Words that follow a count ("1 убийство", "3 убийства", "5 убийств"), chosen by the language's
// plural rules.

/** The forms of one word; `other` stands in for every category a language does not list. */
export type PluralForms = Readonly<Partial<Record<Intl.LDMLPluralRule, string>> & { other: string }>;

const rules = new Map<string, Intl.PluralRules>();

export function pluralForm(count: number, tag: string, forms: PluralForms): string {
  let rule = rules.get(tag);
  if (!rule) {
    rule = new Intl.PluralRules(tag);
    rules.set(tag, rule);
  }
  return forms[rule.select(count)] ?? forms.other;
}
