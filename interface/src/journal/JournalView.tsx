import { PlaceholderView } from '../shell/widgets/PlaceholderView';

export default function JournalView() {
  return <PlaceholderView view="journal" />;
}
