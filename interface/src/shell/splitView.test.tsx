// @vitest-environment jsdom
import { act, Suspense, type ComponentType } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { splitView } from './splitView';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const viewModule = { default: () => <p>journal</p> };

describe('split views', () => {
  const host = document.createElement('div');
  const root = createRoot(host);
  afterEach(() => act(() => root.render(null)));

  // A synchronous act: a view that suspends shows its fallback when it returns.
  const render = (View: ComponentType) =>
    act(() =>
      root.render(
        <Suspense fallback={<p>loading</p>}>
          <View />
        </Suspense>,
      ),
    );

  it('shows a view loaded ahead in its first frame', async () => {
    const split = splitView(() => Promise.resolve(viewModule));
    await split.load();
    render(split.View);
    expect(host.textContent).toBe('journal');
  });

  it('shows the fallback until a view not loaded ahead arrives', async () => {
    const split = splitView(() => Promise.resolve(viewModule));
    render(split.View);
    expect(host.textContent).toBe('loading');
    await act(async () => {});
    expect(host.textContent).toBe('journal');
  });
});
