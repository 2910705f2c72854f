import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { publishBridge } from './shell/bridge';

publishBridge();

function Frame() {
  return (
    <main>
      <h1>NOX</h1>
      <p>NOX // BUILD 3.4.2 LUX</p>
    </main>
  );
}

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <Frame />
    </StrictMode>,
  );
}
