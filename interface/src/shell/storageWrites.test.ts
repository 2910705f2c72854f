import { describe, expect, it } from 'vitest';
import { noteStorageWrites, noteStoredTexts, storedText } from './storageWrites';

function deferred() {
  let resolve: () => void = () => undefined;
  let reject: (error: Error) => void = () => undefined;
  const promise = new Promise<void>((yes, no) => ((resolve = yes), (reject = no)));
  return { promise, resolve, reject };
}

describe('stored texts as this page wrote them', () => {
  it('stand for the stored text only while no other write of the key came after a write the core took', async () => {
    // Nothing is kept until someone asks.
    await noteStoredTexts({ journal: 'a' }, Promise.resolve(null));
    expect(storedText('journal')).toBeUndefined();
    await noteStoredTexts({ journal: 'b', loot: 'l' }, Promise.resolve(null));
    expect([storedText('journal'), storedText('loot')]).toEqual(['b', 'l']);

    // Not known while the core has not answered, nor when it refused.
    const pending = deferred();
    const write = noteStoredTexts({ journal: 'c' }, pending.promise);
    expect(storedText('journal')).toBeUndefined();
    pending.resolve();
    await write;
    expect(storedText('journal')).toBe('c');
    const refused = deferred();
    const failing = noteStoredTexts({ journal: 'd' }, refused.promise);
    refused.reject(new Error('disk full'));
    await expect(failing).rejects.toThrow('disk full');
    expect(storedText('journal')).toBeUndefined();

    // An earlier write answered after a later one does not stand; nor one written another way.
    const first = deferred();
    const second = deferred();
    const writes = [noteStoredTexts({ journal: 'e' }, first.promise), noteStoredTexts({ journal: 'f' }, second.promise)];
    second.resolve();
    first.resolve();
    await Promise.all(writes);
    expect(storedText('journal')).toBe('f');
    noteStorageWrites(['journal']);
    expect(storedText('journal')).toBeUndefined();

    await noteStoredTexts({ loot: null }, Promise.resolve(null));
    expect(storedText('loot')).toBeNull();
  });
});
