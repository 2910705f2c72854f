// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { usePreferences } from '../preferences/preferencesStore';
import { useLocale } from '../shell/i18n/locale';
import { SquadHub } from './SquadHub';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// The shell sets the document's language after the render that shows a new one.
function Shell() {
  useLocale();
  return <SquadHub />;
}

describe('squad hub texts', () => {
  it('follow a language switch in the same render', () => {
    const host = document.createElement('div');
    const root = createRoot(host);
    act(() => root.render(<Shell />));
    for (const [locale, create] of [['en', 'Create room'], ['zh', '创建房间'], ['ru', 'Создать комнату']] as const) {
      act(() => usePreferences.getState().update({ locale }));
      expect(host.querySelector('button')?.textContent).toBe(create);
    }
    act(() => root.unmount());
  });
});
