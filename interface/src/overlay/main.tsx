// The overlay window stays transparent and click-through until its page has content of its own;
// it publishes the bridge like the main page.
import '../shell/boot';
import './overlay.css';
