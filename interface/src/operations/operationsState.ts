// The operations centre's own state: selections, builds, price watches, season goals and read
// marks, with the pure operations behind the store. Framework-free.

export interface WeaponBuild {
  id: string;
  name: string;
  itemIds: string[];
  presetId: string | null;
  verifiedPreset: boolean;
  updatedAt: string;
}

export type WatchDirection = 'below' | 'above';

export interface PriceWatch {
  itemId: string;
  threshold: number;
  direction: WatchDirection;
}

export interface SeasonGoal {
  id: string;
  title: string;
  target: number;
  current: number;
  updatedAt: string;
}

export interface AlertPreferences {
  crafts: boolean;
  prices: boolean;
  patches: boolean;
  system: boolean;
}

export interface OperationsData {
  selectedMap: string;
  selectedExtract: string;
  selectedQuestIds: string[];
  checked: string[];
  builds: WeaponBuild[];
  watches: PriceWatch[];
  seasonPerks: string[];
  seasonXp: number;
  seasonGoals: SeasonGoal[];
  readNotifications: string[];
  alertPreferences: AlertPreferences;
  lastGraphRevision: string | null;
  lastPatchId: number | null;
}

export const OPERATIONS_KEY = 'nox-operations-v1';
export const OPERATIONS_VERSION = 2;

export const SEASON_PERKS: Readonly<Record<string, number>> = {
  marathoner: 3, sailor: 2, bushborn: 5, youth: 5, juice: 2, polyphagia: 2, business: 1, bones: 3, lucky: 1, kappa: 12,
  keymaster: 5, wunderkind: 5, sniper: 2, diet: 2, thrombophilia: 2, hypodipsia: 2, hercules: 5, sprinter: 3, average: 12,
};

export function emptyOperations(): OperationsData {
  return {
    selectedMap: '',
    selectedExtract: '',
    selectedQuestIds: [],
    checked: [],
    builds: [],
    watches: [],
    seasonPerks: [],
    seasonXp: 0,
    seasonGoals: [],
    readNotifications: [],
    alertPreferences: { crafts: true, prices: true, patches: true, system: true },
    lastGraphRevision: null,
    lastPatchId: null,
  };
}

type Ops = OperationsData;

/** Removes the entry when present, else appends it and keeps the last `limit`. */
function toggled(list: readonly string[], entry: string, limit: number): string[] {
  return list.includes(entry) ? list.filter((known) => known !== entry) : [...list, entry].slice(-limit);
}

const whole = (value: number, low: number) => (Number.isFinite(value) ? Math.max(low, Math.floor(value)) : low);

export const setMap = (ops: Ops, map: string): Ops => ({ ...ops, selectedMap: map, selectedExtract: '' });
export const setExtract = (ops: Ops, extract: string): Ops => ({ ...ops, selectedExtract: extract });
export const toggleQuest = (ops: Ops, questId: string): Ops => ({ ...ops, selectedQuestIds: toggled(ops.selectedQuestIds, questId, 30) });
export const toggleChecked = (ops: Ops, key: string): Ops => ({ ...ops, checked: toggled(ops.checked, key, 500) });
export const togglePerk = (ops: Ops, perk: string): Ops => ({ ...ops, seasonPerks: toggled(ops.seasonPerks, perk, Object.keys(SEASON_PERKS).length) });
export const setSeasonXp = (ops: Ops, xp: number): Ops => ({ ...ops, seasonXp: whole(xp, 0) });

export function saveBuild(ops: Ops, build: WeaponBuild): Ops {
  const index = ops.builds.findIndex((known) => known.id === build.id);
  const builds = index < 0 ? [...ops.builds, build] : ops.builds.map((known, at) => (at === index ? build : known));
  return { ...ops, builds: builds.slice(-20) };
}

export const removeBuild = (ops: Ops, id: string): Ops => ({ ...ops, builds: ops.builds.filter((build) => build.id !== id) });

export function setWatch(ops: Ops, watch: PriceWatch): Ops {
  const others = ops.watches.filter((known) => known.itemId !== watch.itemId);
  return { ...ops, watches: [...others, { ...watch, threshold: whole(watch.threshold, 0) }].slice(-100) };
}

export const removeWatch = (ops: Ops, itemId: string): Ops => ({ ...ops, watches: ops.watches.filter((watch) => watch.itemId !== itemId) });

export function saveGoal(ops: Ops, goal: SeasonGoal): Ops {
  const target = whole(goal.target, 1);
  const clamped = { ...goal, target, current: Math.min(target, whole(goal.current, 0)) };
  const index = ops.seasonGoals.findIndex((known) => known.id === goal.id);
  const goals = index < 0 ? [...ops.seasonGoals, clamped] : ops.seasonGoals.map((known, at) => (at === index ? clamped : known));
  return { ...ops, seasonGoals: goals.slice(-50) };
}

export const removeGoal = (ops: Ops, id: string): Ops => ({ ...ops, seasonGoals: ops.seasonGoals.filter((goal) => goal.id !== id) });

export function markRead(ops: Ops, ids: readonly string[]): Ops {
  const fresh = ids.filter((id) => !ops.readNotifications.includes(id));
  return fresh.length ? { ...ops, readNotifications: [...ops.readNotifications, ...fresh].slice(-500) } : ops;
}

export const setAlertPreferences = (ops: Ops, partial: Partial<AlertPreferences>): Ops => ({
  ...ops,
  alertPreferences: { ...ops.alertPreferences, ...partial },
});
export const rememberRevision = (ops: Ops, revision: string | null): Ops => ({ ...ops, lastGraphRevision: revision });
export const rememberPatch = (ops: Ops, patchId: number | null): Ops => ({ ...ops, lastPatchId: patchId });

/** A season's perks cost more than its points. */
export function perksOverBudget(ops: Pick<Ops, 'seasonPerks' | 'seasonXp'>): boolean {
  return ops.seasonPerks.reduce((total, perk) => total + (SEASON_PERKS[perk] ?? 0), 0) > ops.seasonXp;
}

/** Goals reached, and the mean progress in percent. */
export function goalProgress(goals: readonly SeasonGoal[]): { reached: number; percent: number } {
  if (!goals.length) return { reached: 0, percent: 0 };
  const mean = goals.reduce((total, goal) => total + Math.min(1, goal.current / goal.target), 0) / goals.length;
  return { reached: goals.filter((goal) => goal.current >= goal.target).length, percent: Math.round(mean * 100) };
}
