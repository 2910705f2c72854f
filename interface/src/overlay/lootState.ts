// The loot view's state: the scan under way or its failure, and the last analysis drawn.

import { create } from 'zustand';
import type { LootAnalysis, ZoneRecognition } from './lootAnalysis';
import type { ScanStep } from './inventoryScan';

export type LootPhase = 'idle' | 'scanning' | 'done' | 'failed';

export interface LootState {
  phase: LootPhase;
  step: ScanStep | null;
  /** A text key of the page (a known failure) or the failure's own message. */
  error: { key: string } | { message: string } | null;
  analysis: LootAnalysis | null;
  zones: ZoneRecognition[];
  catalogUpdatedAt: string | null;
  start(): void;
  setStep(step: ScanStep): void;
  finish(analysis: LootAnalysis, zones: ZoneRecognition[], catalogUpdatedAt: string | null): void;
  fail(error: { key: string } | { message: string }): void;
  redraw(analysis: LootAnalysis, zones: ZoneRecognition[]): void;
}

export const useLoot = create<LootState>()((set) => ({
  phase: 'idle',
  step: null,
  error: null,
  analysis: null,
  zones: [],
  catalogUpdatedAt: null,
  // A new scan replaces the boxes of the previous one.
  start: () => set({ phase: 'scanning', step: { step: 'frame' }, error: null, analysis: null, zones: [] }),
  setStep: (step) => set({ step }),
  finish: (analysis, zones, catalogUpdatedAt) => set({ phase: 'done', step: null, analysis, zones, catalogUpdatedAt }),
  fail: (error) => set({ phase: 'failed', step: null, error }),
  redraw: (analysis, zones) => set({ analysis, zones }),
}));
