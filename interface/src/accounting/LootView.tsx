import { useModeProfile } from '../preferences/preferencesStore';
import { openScreenRecognition } from '../recognition/screenWindow';
import { BackpackPanel } from './BackpackPanel';
import { ItemSearchPanel } from './ItemSearchPanel';
import { addDemoItems } from './lootActions';
import { lootCandidateStore } from './lootCandidate';
import { useLoot } from './lootStore';
import { useAccountingText } from './messages';
import { ReplacementPanel } from './ReplacementPanel';
import type { CatalogItem } from './catalogItem';
import './loot.css';

const chooseFound = (item: CatalogItem) => lootCandidateStore.getState().choose(item);

export default function LootView() {
  const t = useAccountingText();
  const empty = useLoot((state) => state.items.length === 0);
  const inventoryCv = useModeProfile().inventoryCv;
  return (
    <div className="loot-view">
      <div className="loot-toolbar">
        <ItemSearchPanel onChoose={chooseFound} />
        <button type="button" className="button" onClick={() => openScreenRecognition('inventory')} disabled={!inventoryCv}>
          {t('cvScan')}
        </button>
        <button type="button" className="button" title={t('demoHint')} disabled={!empty} onClick={addDemoItems}>
          {t('demo')}
        </button>
      </div>
      <div className="loot-columns">
        <div className="loot-column">
          <BackpackPanel />
        </div>
        <ReplacementPanel />
      </div>
      <p className="muted loot-footer">{t('footer')}</p>
    </div>
  );
}
