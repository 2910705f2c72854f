// What the operations centre shows: the quest graph, the item catalogue, the operations data file
// and the planning file, loaded together for the game mode and language; a newer load aborts an
// older one.

import { create } from 'zustand';
import type { CatalogItem } from '../accounting/catalogItem';
import { loadItemCatalog } from '../accounting/itemCatalog';
import { loadQuestGraph } from '../knowledge/graphLoader';
import { loadPlanningFile, type PlanningFile } from '../knowledge/planning';
import type { GameMode, QuestGraph } from '../knowledge/questGraph';
import { errorText } from '../shell/diagnostics';
import { isRecord } from '../shell/looseValues';

export const OPERATIONS_URL = '/data/operations-v1.json';
export const UNSUPPORTED_OPERATIONS = 'Unsupported operations data';

export interface PatchChange {
  file: string;
  category: string;
  entity: string;
  property: string;
  kind: 'added' | 'changed' | 'removed';
  old: unknown;
  new: unknown;
}

export interface Patch {
  id: number;
  version: string;
  published_at: number;
  change_count: number;
  source_url: string;
  categories: Record<string, number>;
  changes: PatchChange[];
}

/** A map of the raid briefing; facts no source gives are empty lists or null. */
export interface OperationsMap {
  id: string;
  normalized_name: string;
  names: Partial<Record<'en' | 'ru' | 'zh', string>> | null;
  raid_duration_min: number | null;
  players: string | null;
  extracts: { name_key: string; names: Partial<Record<'en' | 'ru' | 'zh', string>>; faction: 'pmc' | 'scav' | 'shared'; requires_power: boolean }[];
  bosses: { id: string; chance: number }[];
  hazards: { type: string; name: string }[];
}

export interface OperationsFile {
  schema_version: 1;
  generated_at: string;
  content_sha256: string;
  safety_delay_hours: number;
  withheld_recent_count: number;
  items: { id: string; name: string; short_name?: string; category?: string; caliber?: string | null; width?: number; height?: number; flea_price?: number | null; avg_24h_price?: number | null; best_trader_price?: number | null }[];
  weapon_presets: { id: string; name: string; append_name?: string; base_id: string; parts: { item_id: string; count: number }[] }[];
  patches: Patch[];
  /** Absent in files written before maps were known. */
  maps?: OperationsMap[];
}

/** The shipped file; a missing file or one of another schema fails the load. */
export async function loadOperationsFile(fetcher: typeof fetch, signal: AbortSignal): Promise<OperationsFile> {
  const response = await fetcher(OPERATIONS_URL, { signal });
  if (!response.ok) throw new Error(`HTTP ${response.status}`);
  const file: unknown = await response.json();
  if (!isRecord(file) || file.schema_version !== 1) throw new Error(UNSUPPORTED_OPERATIONS);
  return file as unknown as OperationsFile;
}

export interface OperationsLoadState {
  graph: QuestGraph | null;
  catalogue: CatalogItem[];
  operationsFile: OperationsFile | null;
  planningFile: PlanningFile | null;
  loading: boolean;
  /** The failure of the last load; the view words it in the interface language. */
  error: Error | null;
  load(language: string, mode: GameMode): Promise<void>;
}

export function createOperationsLoad(fetcher: typeof fetch = (...args) => fetch(...args)) {
  let running: AbortController | null = null;
  // Fetched once per interface lifetime; a failure is tried again on the next load.
  let operationsFile: Promise<OperationsFile> | null = null;

  return create<OperationsLoadState>()((set) => ({
    graph: null,
    catalogue: [],
    operationsFile: null,
    planningFile: null,
    loading: false,
    error: null,
    async load(language, mode) {
      running?.abort();
      const abort = new AbortController();
      running = abort;
      set({ loading: true });
      const ownFile = (operationsFile ??= loadOperationsFile(fetcher, abort.signal).catch((error: unknown) => {
        operationsFile = null;
        throw error;
      }));
      try {
        const [graph, catalogue, file, planning] = await Promise.all([
          loadQuestGraph({ language, mode, signal: abort.signal }),
          loadItemCatalog({ lang: language, mode, signal: abort.signal }),
          ownFile,
          loadPlanningFile(fetcher, abort.signal).catch(() => null),
        ]);
        if (abort.signal.aborted) return;
        set({ graph: graph.graph, catalogue, operationsFile: file, planningFile: planning, loading: false, error: null });
        const { useKnowledgeProgress } = await import('../knowledge/knowledgeProgressStore');
        useKnowledgeProgress.getState().reconcileGraph(graph.graph);
      } catch (error) {
        if (abort.signal.aborted) return;
        set({ loading: false, error: error instanceof Error ? error : new Error(errorText(error)) });
      }
    },
  }));
}

export const useOperationsLoad = createOperationsLoad();
