import { publishBridge } from '../shell/bridge';
import './overlay.css';

// The overlay window stays transparent and click-through until its page has content of its own.
publishBridge();
