import { describe, expect, it } from 'vitest';
import { META_KEY, metaRecord, slotKey } from './meta';

class MemoryStorage {
  readonly items = new Map<string, string>();
  getItem = (key: string) => this.items.get(key) ?? null;
  setItem = (key: string, value: string) => void this.items.set(key, value);
}

describe('the sync meta record', () => {
  it('is written whole after every run although only the slots a run set are written anew', () => {
    const storage = new MemoryStorage();
    const record = metaRecord(storage as unknown as Storage);
    const expected: Record<string, { revision: number; hash: string }> = {};
    let meta = record.load('a@example.org', 'desktop:one-0000');
    // Enough slots for several blocks; each round sets a few old ones, some add one.
    for (let round = 0; round < 4; round += 1) {
      for (let index = 0; index < 700; index += round === 0 ? 1 : 97) {
        const slot = slotKey('nox-journal-v1', `raid:${index}`);
        meta.entities.set(slot, (expected[slot] = { revision: round * 1000 + index, hash: `h${round}` }));
      }
      const added = slotKey('quest-progress', `regular:q${round}`);
      if (round % 3 === 0) meta.entities.set(added, (expected[added] = { revision: round, hash: 'q' }));
      meta.cursor = round;
      record.save(meta);
      const stored = JSON.parse(storage.getItem(META_KEY) ?? '') as { cursor: number; entities: object };
      expect(stored).toEqual({ version: 2, account: 'a@example.org', deviceId: 'desktop:one-0000', cursor: round, entities: expected });
      const next = record.load('a@example.org', 'desktop:one-0000');
      expect(next, 'the record saved last is kept').toBe(meta);
      meta = next;
    }

    // Written by someone else: read again, and written whole from what was read.
    record.save(meta);
    const other = JSON.parse(storage.getItem(META_KEY) ?? '') as { entities: Record<string, { revision: number; hash: string }> };
    other.entities[slotKey('nox-journal-v1', 'raid:0')] = { revision: 1, hash: 'theirs' };
    storage.setItem(META_KEY, JSON.stringify(other));
    const reread = record.load('a@example.org', 'desktop:one-0000');
    expect(reread.entities.get(slotKey('nox-journal-v1', 'raid:0'))).toEqual({ revision: 1, hash: 'theirs' });
    reread.entities.set(slotKey('nox-journal-v1', 'raid:1'), { revision: 2, hash: 'mine' });
    record.save(reread);
    const stored = JSON.parse(storage.getItem(META_KEY) ?? '') as { entities: Record<string, unknown> };
    expect(stored.entities).toEqual({ ...other.entities, [slotKey('nox-journal-v1', 'raid:1')]: { revision: 2, hash: 'mine' } });
    expect(record.load('b@example.org', 'desktop:one-0000').entities.size).toBe(0);
  });
});
