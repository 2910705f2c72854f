// Where the parts ("units") of a JSON document lie in its text, so that the next text of the same
// document can be read again only where it differs. A store of thousands of records changes by one
// record between two synchronisations; reading all of it again each time is what costs.

/** A unit's range in the text: `start` inclusive, `end` exclusive. */
export interface UnitRange {
  start: number;
  end: number;
}

const MARKER = '\u0000nox-unit\u0000';
const MARKER_TEXT = JSON.stringify(MARKER);

/** What stands in for a unit in the skeleton given to `unitRanges`. */
export const UNIT_MARKER = MARKER;

/**
 * The ranges of the units in `text`, given the document with every unit replaced by UNIT_MARKER
 * (`skeleton`, in the order the units appear) and the units' texts as JSON.stringify writes them.
 * Null when `text` is not exactly what JSON.stringify makes of them (another layout, or a marker
 * among the data): such texts are read whole every time.
 */
export function unitRanges(text: string, skeleton: unknown, units: readonly (string | null)[]): UnitRange[] | null {
  const parts = JSON.stringify(skeleton).split(MARKER_TEXT);
  if (parts.length !== units.length + 1) return null;
  const ranges: UnitRange[] = [];
  let position = 0;
  for (let index = 0; index < units.length; index += 1) {
    const before = parts[index] as string;
    const unit = units[index];
    if (typeof unit !== 'string' || !text.startsWith(before, position) || !text.startsWith(unit, position + before.length)) return null;
    const start = position + before.length;
    ranges.push({ start, end: start + unit.length });
    position = start + unit.length;
  }
  const last = parts[units.length] as string;
  return text.length === position + last.length && text.endsWith(last) ? ranges : null;
}

/** The lengths of the longest common start and end of two texts that do not overlap. */
function commonEnds(previous: string, next: string): { prefix: number; suffix: number } {
  const limit = Math.min(previous.length, next.length);
  // Whole blocks first (string comparison runs at memory speed), then halving within the block.
  const block = 1 << 16;
  let prefix = 0;
  while (prefix < limit && previous.slice(prefix, Math.min(limit, prefix + block)) === next.slice(prefix, Math.min(limit, prefix + block))) {
    prefix += block;
  }
  if (prefix >= limit) return { prefix: limit, suffix: 0 };
  let low = prefix;
  let high = Math.min(limit, prefix + block) - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (previous.slice(prefix, middle) === next.slice(prefix, middle)) low = middle;
    else high = middle - 1;
  }
  prefix = low;
  const room = limit - prefix;
  const tail = (text: string, from: number, to: number) => text.slice(text.length - to, text.length - from);
  let suffix = 0;
  while (suffix < room && tail(previous, suffix, Math.min(room, suffix + block)) === tail(next, suffix, Math.min(room, suffix + block))) {
    suffix += block;
  }
  if (suffix >= room) return { prefix, suffix: room };
  low = suffix;
  high = Math.min(room, suffix + block) - 1;
  while (low < high) {
    const middle = (low + high + 1) >> 1;
    if (tail(previous, suffix, middle) === tail(next, suffix, middle)) low = middle;
    else high = middle - 1;
  }
  return { prefix, suffix: low };
}

/**
 * The one unit of `previous` that holds every difference between `previous` and `next`, with its
 * range in `next`; null when the texts differ outside the units or in more than one of them.
 * `ranges` are those of `previous`, in text order.
 */
export function changedUnit(previous: string, next: string, ranges: readonly UnitRange[]): { index: number; range: UnitRange } | null {
  const { prefix, suffix } = commonEnds(previous, next);
  const changedEnd = previous.length - suffix;
  // The last unit starting at or before the first difference.
  let low = 0;
  let high = ranges.length - 1;
  let index = -1;
  while (low <= high) {
    const middle = (low + high) >> 1;
    if ((ranges[middle] as UnitRange).start <= prefix) {
      index = middle;
      low = middle + 1;
    } else high = middle - 1;
  }
  const range = ranges[index];
  if (!range || changedEnd > range.end) return null;
  return { index, range: { start: range.start, end: range.end + next.length - previous.length } };
}
