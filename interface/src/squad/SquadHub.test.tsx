// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { usePreferences } from '../preferences/preferencesStore';
import { useLocale } from '../shell/i18n/locale';
import { LINK_COPIED_MS, SquadHub } from './SquadHub';
import { useSquadRoom } from './squadStore';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The shell sets the document's language after the render that shows a new one.
function Shell() {
  useLocale();
  return <SquadHub />;
}

let host: HTMLDivElement;
let root: Root;

beforeEach(() => {
  act(() => usePreferences.getState().update({ locale: 'en' }));
  host = document.createElement('div');
  root = createRoot(host);
});

afterEach(() => {
  act(() => root.unmount());
  useSquadRoom.setState({ connected: false, lobbyId: null, joinToken: null, activity: [] });
  vi.useRealTimers();
});

const buttonNamed = (...texts: string[]) => [...host.querySelectorAll('button')].find((b) => texts.includes(b.textContent ?? ''));

function showRoom() {
  useSquadRoom.setState({
    connected: true, lobbyId: 'ABC234', joinToken: 'k'.repeat(24), selfId: 'me', members: [{ id: 'me', name: 'Me', host: true }],
  });
  act(() => root.render(<Shell />));
}

describe('squad hub texts', () => {
  it('follow a language switch in the same render', () => {
    act(() => root.render(<Shell />));
    for (const [locale, create] of [['en', 'Create room'], ['zh', '创建房间'], ['ru', 'Создать комнату']] as const) {
      act(() => usePreferences.getState().update({ locale }));
      expect(host.querySelector('button')?.textContent).toBe(create);
    }
  });

  it('name a ping’s type in the player’s language, with its label or else its map', () => {
    showRoom();
    const ping = (member: string, type: string, label: string, map: string) =>
      JSON.stringify({ type: 'ping', map, x: 1, y: 2, ping_type: type, label, source: 'manual', member_id: member, member_name: member, sent_at: 1 });
    act(() => {
      const { receive } = useSquadRoom.getState();
      receive(ping('Ann', 'enemy', 'Dorms', 'Customs'));
      receive(ping('Bo', 'loot', '', 'Woods'));
      // A position ping's label is the sender's name of its type: its map shows instead.
      receive(ping('Cy', 'position', 'Подтверждённая позиция', 'Shoreline'));
      receive(JSON.stringify({ type: 'item', member_name: 'Dee', item_name: 'Salewa', item_state: 'found' }));
    });
    const lines = () => [...host.querySelectorAll('[data-testid="squad-activity"] li')].map((li) => li.textContent);
    const expected = {
      en: ['Dee found: Salewa', 'Cy marked Confirmed position · Shoreline', 'Bo marked Loot here · Woods', 'Ann marked Enemy here · Dorms'],
      ru: ['Dee нашёл: Salewa', 'Cy отметил Подтверждённая позиция · Shoreline', 'Bo отметил Здесь лут · Woods', 'Ann отметил Здесь враг · Dorms'],
      zh: ['Dee 找到了：Salewa', 'Cy 标记了 已确认的位置 · Shoreline', 'Bo 标记了 这里有物资 · Woods', 'Ann 标记了 这里有敌人 · Dorms'],
    } as const;
    for (const locale of ['en', 'ru', 'zh'] as const) {
      act(() => usePreferences.getState().update({ locale }));
      expect(lines()).toEqual(expected[locale]);
    }
  });
});

describe('copying the invite link', () => {
  const clipboard = (writeText: (text: string) => Promise<void>) =>
    Object.defineProperty(navigator, 'clipboard', { value: { writeText }, configurable: true });
  const copyButton = () => buttonNamed('Copy link', 'Link copied');
  const click = async () => {
    await act(async () => copyButton()?.click());
  };

  it('shows "Link copied" for two seconds after each copy, restarted by another', async () => {
    vi.useFakeTimers();
    const written: string[] = [];
    clipboard(async (text) => void written.push(text));
    showRoom();
    await click();
    expect(written).toEqual([`nox://squad/ABC234/${'k'.repeat(24)}`]);
    expect(copyButton()?.textContent).toBe('Link copied');
    act(() => vi.advanceTimersByTime(LINK_COPIED_MS - 500));
    await click();
    act(() => vi.advanceTimersByTime(LINK_COPIED_MS - 100));
    expect(copyButton()?.textContent).toBe('Link copied');
    act(() => vi.advanceTimersByTime(100));
    expect(copyButton()?.textContent).toBe('Copy link');
  });

  it('shows nothing false when the write fails, and leaves no timer behind', async () => {
    vi.useFakeTimers();
    let fail = false;
    clipboard(async () => {
      if (fail) throw new Error('denied');
    });
    showRoom();
    // Timers of other stores, not the hub's.
    const others = vi.getTimerCount();
    await click();
    expect(copyButton()?.textContent).toBe('Link copied');
    fail = true;
    await click();
    expect(copyButton()?.textContent).toBe('Copy link');
    fail = false;
    await click();
    expect(vi.getTimerCount()).toBe(others + 1);
    act(() => root.unmount());
    expect(vi.getTimerCount()).toBe(others);
    root = createRoot(host);
  });
});
