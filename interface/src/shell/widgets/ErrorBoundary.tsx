import { Component, type ErrorInfo, type ReactNode } from 'react';
import { logEvent } from '../diagnostics';
import { word } from '../i18n/locale';

interface State {
  failed: boolean;
}

/** Replaces the whole frame with a recovery panel when rendering fails; stored data is untouched. */
export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: Error, info: ErrorInfo): void {
    console.error('[NOX] renderer failure', error, info.componentStack);
    logEvent('renderer_error', `${error.message} ${(info.componentStack ?? '').slice(0, 800)}`);
  }

  override render() {
    if (!this.state.failed) return this.props.children;
    return (
      <main className="recovery-panel">
        <div className="panel">
          <span className="eyebrow">{word('recoveryEyebrow')}</span>
          <h1>{word('recoveryTitle')}</h1>
          <p>{word('recoveryBody')}</p>
          <button type="button" className="button primary" onClick={() => window.location.reload()}>
            {word('recoveryAction')}
          </button>
        </div>
      </main>
    );
  }
}
