// Player dossiers: one per other player, built from the journal's encounters on every change, and
// the freshness of a fetched public profile.

import type { Encounter } from './model';

export interface PlayerDossier {
  /** As written in the most recent encounter. */
  nickname: string;
  encounters: number;
  eliminated: number;
  deaths: number;
  lastSeenAt: string;
  level?: number;
  prestige?: number;
  faction: NonNullable<Encounter['faction']>;
}

/**
 * Walks the encounters newest first. The nickname and the last contact follow the latest
 * encounter; level, prestige and faction are the latest ones known (a faction read as UNKNOWN
 * does not hide one read before).
 */
export function buildDossiers(encounters: readonly Encounter[], localeTag: string): PlayerDossier[] {
  const byKey = new Map<string, PlayerDossier>();
  for (const encounter of encounters) {
    const key = encounter.nickname.toLocaleLowerCase(localeTag);
    let dossier = byKey.get(key);
    if (!dossier) {
      dossier = { nickname: encounter.nickname, encounters: 0, eliminated: 0, deaths: 0, lastSeenAt: encounter.observedAt, faction: 'UNKNOWN' };
      byKey.set(key, dossier);
    }
    dossier.encounters += 1;
    if (encounter.outcome === 'eliminated') dossier.eliminated += 1;
    else if (encounter.outcome === 'killed-by') dossier.deaths += 1;
    const newer = encounter.observedAt > dossier.lastSeenAt;
    if (newer) {
      dossier.lastSeenAt = encounter.observedAt;
      dossier.nickname = encounter.nickname;
    }
    // Stored order is newest first, but a synchronised or imported journal may not keep it: a
    // value of a newer encounter replaces one taken before, an older one only fills a gap.
    const fill = <Field extends 'level' | 'prestige'>(field: Field) => {
      const value = encounter[field];
      if (value !== undefined && (newer || dossier[field] === undefined)) dossier[field] = value;
    };
    fill('level');
    fill('prestige');
    if (encounter.faction && encounter.faction !== 'UNKNOWN' && (newer || dossier.faction === 'UNKNOWN')) dossier.faction = encounter.faction;
  }
  return [...byKey.values()].sort((a, b) => (a.lastSeenAt < b.lastSeenAt ? 1 : a.lastSeenAt > b.lastSeenAt ? -1 : 0));
}

export const isDangerous = (dossier: PlayerDossier): boolean => dossier.deaths > dossier.eliminated;

/** The public profile's members the card uses. */
export interface PublicProfile {
  kd?: number | null;
  survival_rate?: number | null;
  hours?: number | null;
  raids?: number | null;
  source?: string;
  stale?: boolean;
  source_updated_at?: string | null;
  fetched_at?: string | null;
}

export interface ProfileHistory {
  latest_delta?: { kd?: number | null; survival_rate?: number | null; raids?: number | null } | null;
  snapshots?: readonly unknown[];
}

export const STALE_AFTER_MS = 30 * 60 * 1000;

export type ProfileAge = { kind: 'unknown' } | { kind: 'just-now' } | { kind: 'minutes'; value: number } | { kind: 'hours'; value: number };

export interface ProfileFreshness {
  stale: boolean;
  age: ProfileAge;
}

function parsedTime(text: string | null | undefined): number | null {
  if (!text) return null;
  const time = Date.parse(text);
  return Number.isNaN(time) ? null : time;
}

export function profileFreshness(profile: PublicProfile, now: number): ProfileFreshness {
  const at = parsedTime(profile.source_updated_at) ?? parsedTime(profile.fetched_at);
  if (at === null) return { stale: true, age: { kind: 'unknown' } };
  const ageMs = Math.max(0, now - at);
  const minutes = Math.floor(ageMs / 60_000);
  const age: ProfileAge =
    minutes < 1 ? { kind: 'just-now' } : minutes < 60 ? { kind: 'minutes', value: minutes } : { kind: 'hours', value: Math.floor(minutes / 60) };
  return { stale: profile.stale === true || ageMs > STALE_AFTER_MS, age };
}
