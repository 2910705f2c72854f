import { PlaceholderView } from '../shell/widgets/PlaceholderView';

export default function KnowledgeView() {
  return <PlaceholderView view="knowledge" />;
}
