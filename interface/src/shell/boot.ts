// Imported first by each page: the bridge must exist before any persisted store is created,
// because stores read their first state through it as soon as their module loads.
import { publishBridge } from './bridge';

publishBridge();
