// The overlay window's page: transparent over the game, with its toolbar and one mode at a time.
import '../shell/boot';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { OverlayApp } from './OverlayApp';
import { modeFromHash, useOverlay } from './overlayState';
import '../shell/styles/tokens.css';
import './overlay.css';

useOverlay.getState().setMode(modeFromHash(window.location.hash));

const root = document.getElementById('overlay-root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <OverlayApp />
    </StrictMode>,
  );
}
