// @vitest-environment jsdom
import { beforeEach, describe, expect, it } from 'vitest';
import { DEFAULT_PREFERENCES } from '../preferences/preferences';
import { usePreferences } from '../preferences/preferencesStore';
import { useToasts } from '../shell/toasts';
import { addDemoItems, applyRecommendation, clearBackpack, deleteItem, moveItem } from './lootActions';
import { lootCandidateStore } from './lootCandidate';
import { useLoot } from './lootStore';
import { lootItem } from './testLoot';

const lastToast = () => useToasts.getState().toasts.at(-1);
const undoLast = () => lastToast()?.action?.run();
const layout = () => useLoot.getState().items.map((item) => `${item.id}${item.parentId ? `<${item.parentId}` : ''}`);

describe('loot view actions', () => {
  beforeEach(() => {
    usePreferences.setState({ ...DEFAULT_PREFERENCES, locale: 'en' });
    useLoot.setState({ capacity: 3, gridWidth: 3, items: [] });
    useToasts.setState({ toasts: [] });
    lootCandidateStore.getState().clear();
  });

  it('adds the demo items only to an empty backpack', () => {
    expect(addDemoItems()).toBe(true);
    expect(useLoot.getState().items.map((item) => [item.name, item.width * item.height, item.value, item.source])).toEqual([
      ['Bolts', 1, 39_246, 'manual'],
      ['Car first aid kit', 2, 14_500, 'manual'],
      ['Condensed milk', 1, 18_700, 'manual'],
    ]);
    expect(addDemoItems()).toBe(false);
    expect(useLoot.getState().items).toHaveLength(3);
  });

  it('applies a replacement and undoes it with the removed items back in place', () => {
    useLoot.setState({ items: [lootItem('c', { value: 30_000 }), lootItem('a', { value: 10_000 }), lootItem('b', { value: 20_000 })] });
    const candidate = lootItem('found', { height: 2, value: 50_000 });
    lootCandidateStore.setState({ candidate });
    expect(applyRecommendation(candidate)).toBe(true);
    expect(layout()).toEqual(['c', 'found']);
    expect(lootCandidateStore.getState().candidate).toBeNull();
    expect(lastToast()).toMatchObject({ title: 'Recommendation applied', message: 'Net benefit +₽20,000', action: { label: 'Cancel' } });
    undoLast();
    expect(layout()).toEqual(['c', 'a', 'b']);
  });

  it('applies nothing when the answer is to leave the item', () => {
    useLoot.setState({ items: [lootItem('a', { value: 10_000, questRequired: true }), lootItem('b'), lootItem('c')] });
    expect(applyRecommendation(lootItem('found', { value: 50_000, width: 3 }))).toBe(false);
    expect(layout()).toEqual(['a', 'b', 'c']);
  });

  it('offers to return a deleted container with its contents, and a cleared backpack', () => {
    useLoot.setState({ items: [lootItem('bag', { containerGrid: { width: 1, height: 1 } }), lootItem('in', { parentId: 'bag' })] });
    deleteItem('bag');
    expect(layout()).toEqual(['in']);
    expect(lastToast()?.action?.label).toBe('Return');
    undoLast();
    expect(layout()).toEqual(['bag', 'in<bag']);
    clearBackpack();
    expect(layout()).toEqual([]);
    undoLast();
    expect(layout()).toEqual(['bag', 'in<bag']);
  });

  it('tells a refused move from a done one', () => {
    useLoot.setState({ items: [lootItem('bag', { containerGrid: { width: 1, height: 1 } }), lootItem('a'), lootItem('b')] });
    moveItem('a', 'bag');
    expect(lastToast()).toMatchObject({ title: 'Placement updated', message: 'The item is moved inside the container.' });
    moveItem('b', 'bag');
    expect(lastToast()).toMatchObject({ title: 'You cannot invest an item', tone: 'warning' });
    expect(lastToast()?.message).toMatch(/The items do not fit the inner grid$/);
    moveItem('a', null);
    expect(lastToast()).toMatchObject({ message: 'The item has been returned to the backpack.' });
    expect(layout()).toEqual(['bag', 'a', 'b']);
  });
});
