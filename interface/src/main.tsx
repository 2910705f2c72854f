import './shell/boot';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { installAccountingHooks } from './accounting/accountingHooks';
import { startBackpackSaving } from './accounting/backpackSaving';
import { startCatalogPreload } from './accounting/catalogPreload';
import { startGameEventAdapter } from './journal/gameEventAdapter';
import { startOverlayFeed } from './journal/overlayFeed';
import { startItemObservations } from './knowledge/planningActions';
import { installQuestProgressHooks } from './knowledge/questLogHooks';
import { installVerifiedActivityHook } from './knowledge/verifiedActivity';
import { publishOcrService } from './recognition/ocr';
import { startStashSync } from './recognition/stashSyncPage';
import { Frame } from './shell/Frame';
import { initialView, useNavigation } from './shell/navigation';
import { startShell } from './shell/startup';
import { ErrorBoundary } from './shell/widgets/ErrorBoundary';
import { ToastProvider } from './shell/widgets/ToastProvider';
import './shell/styles/tokens.css';
import './shell/styles/frame.css';

installQuestProgressHooks();
installAccountingHooks();
installVerifiedActivityHook();
await startShell();
if (window.location.hash !== '#overlay-compact') {
  startGameEventAdapter();
  startOverlayFeed();
  publishOcrService();
  startCatalogPreload();
  startBackpackSaving();
  startItemObservations();
  void startStashSync();
}
useNavigation.getState().show(initialView());

const root = document.getElementById('root');
if (root) {
  createRoot(root).render(
    <StrictMode>
      <ErrorBoundary>
        <ToastProvider>
          <Frame />
        </ToastProvider>
      </ErrorBoundary>
    </StrictMode>,
  );
}
