import { ItemSearchPanel } from './ItemSearchPanel';
import './loot.css';

export default function LootView() {
  return (
    <div className="loot-view">
      <ItemSearchPanel />
    </div>
  );
}
