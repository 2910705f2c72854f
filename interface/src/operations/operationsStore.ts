// The operations store "nox-operations-v1": the operations centre's selections, builds, watches,
// season goals and read marks. An older stored version is taken as it is, over the defaults.

import { isRecord } from '../shell/looseValues';
import { createPersistedStore } from '../storage/persistedStore';
import * as ops from './operationsState';
import { emptyOperations, OPERATIONS_KEY, OPERATIONS_VERSION, type OperationsData } from './operationsState';

type Change<Args extends unknown[]> = (...args: Args) => void;

export interface OperationsStore extends OperationsData {
  setMap: Change<[string]>;
  setExtract: Change<[string]>;
  toggleQuest: Change<[string]>;
  toggleChecked: Change<[string]>;
  saveBuild: Change<[ops.WeaponBuild]>;
  removeBuild: Change<[string]>;
  setWatch: Change<[ops.PriceWatch]>;
  removeWatch: Change<[string]>;
  togglePerk: Change<[string]>;
  setSeasonXp: Change<[number]>;
  saveGoal: Change<[ops.SeasonGoal]>;
  removeGoal: Change<[string]>;
  markRead: Change<[string]>;
  markAllRead: Change<[readonly string[]]>;
  setAlertPreferences: Change<[Partial<ops.AlertPreferences>]>;
  rememberRevision: Change<[string | null]>;
  rememberPatch: Change<[number | null]>;
}

export function pickOperations(state: OperationsData): OperationsData {
  const data = emptyOperations();
  for (const key of Object.keys(data) as (keyof OperationsData)[]) Object.assign(data, { [key]: state[key] });
  return data;
}

export const useOperations = createPersistedStore<OperationsStore, OperationsData>(
  {
    name: OPERATIONS_KEY,
    version: OPERATIONS_VERSION,
    partialize: pickOperations,
    migrate: (stored) => ({ ...emptyOperations(), ...(isRecord(stored) ? stored : {}) }) as OperationsData,
  },
  (set, get) => {
    const apply = <Args extends unknown[]>(change: (data: OperationsData, ...args: Args) => OperationsData): Change<Args> => (...args) =>
      set(change(pickOperations(get()), ...args));
    return {
      ...emptyOperations(),
      setMap: apply(ops.setMap),
      setExtract: apply(ops.setExtract),
      toggleQuest: apply(ops.toggleQuest),
      toggleChecked: apply(ops.toggleChecked),
      saveBuild: apply(ops.saveBuild),
      removeBuild: apply(ops.removeBuild),
      setWatch: apply(ops.setWatch),
      removeWatch: apply(ops.removeWatch),
      togglePerk: apply(ops.togglePerk),
      setSeasonXp: apply(ops.setSeasonXp),
      saveGoal: apply(ops.saveGoal),
      removeGoal: apply(ops.removeGoal),
      markRead: apply((data, id: string) => ops.markRead(data, [id])),
      markAllRead: apply(ops.markRead),
      setAlertPreferences: apply(ops.setAlertPreferences),
      rememberRevision: apply(ops.rememberRevision),
      rememberPatch: apply(ops.rememberPatch),
    };
  },
);
