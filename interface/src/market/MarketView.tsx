import { PlaceholderView } from '../shell/widgets/PlaceholderView';

export default function MarketView() {
  return <PlaceholderView view="meta" />;
}
