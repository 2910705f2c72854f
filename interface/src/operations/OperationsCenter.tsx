import { PlaceholderView } from '../shell/widgets/PlaceholderView';

export default function OperationsCenter() {
  return <PlaceholderView view="operations" />;
}
