// Pulls the stack count, the durability and the found-in-raid mark out of a recognised item
// caption, and lays them over an item.

export type CaptionSignal = 'stack' | 'durability' | 'fir';

export interface CaptionSignals {
  stackCount?: number;
  durability?: number;
  maxDurability?: number;
  foundInRaid?: true;
  /** 0..100 */
  confidence: number;
  signals: CaptionSignal[];
  rawText: string;
}

export interface CaptionFields {
  stackCount?: number;
  durability?: number;
  maxDurability?: number;
  foundInRaid?: boolean;
}

const STACK = /(?:^|\s)[x×]\s*(\d{1,4})(?=\s|$)/i;
const DURABILITY = /(?<!\d)(\d{1,3}(?:[.,]\d)?)\s*\/\s*(\d{1,3}(?:[.,]\d)?)(?![\d.,]?\d)/;
const FOUND_IN_RAID = [/found\s*in\s*raid/i, /найден\S*\s*в\s*рейд/i, /(?<![\p{L}\d])fir\b/iu];

const decimal = (text: string) => Number(text.replace(',', '.'));

export function parseCaption(text: string): CaptionSignals {
  // Recognition reads the digit one of the game's font as a bar.
  const cleaned = text.replace(/\|/g, '1').replace(/\s+/g, ' ').trim();
  const result: CaptionSignals = { confidence: 0, signals: [], rawText: text };

  const stack = STACK.exec(cleaned);
  if (stack && Number(stack[1]) >= 1) {
    result.stackCount = Number(stack[1]);
    result.signals.push('stack');
  }
  const durability = DURABILITY.exec(cleaned);
  if (durability) {
    const current = decimal(durability[1] ?? '');
    const maximum = decimal(durability[2] ?? '');
    if (maximum > 0 && current <= maximum) {
      result.durability = current;
      result.maxDurability = maximum;
      result.signals.push('durability');
    }
  }
  if (FOUND_IN_RAID.some((pattern) => pattern.test(cleaned))) {
    result.foundInRaid = true;
    result.signals.push('fir');
  }
  result.confidence = Math.min(100, 30 * result.signals.length + (cleaned.length > 3 ? 10 : 0));
  return result;
}

/** The item with the caption's stack count, durability and found-in-raid mark where it has them. */
export function mergeSignals<T extends CaptionFields>(item: T, signals: CaptionSignals): T {
  const merged: T = { ...item };
  if (signals.stackCount !== undefined) merged.stackCount = signals.stackCount;
  if (signals.durability !== undefined) merged.durability = signals.durability;
  if (signals.maxDurability !== undefined) merged.maxDurability = signals.maxDurability;
  if (signals.foundInRaid) merged.foundInRaid = true;
  return merged;
}
