import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { startNoxService, type NoxService } from '../../e2e/noxService.mjs';
import { createApiClient, type ApiClient } from '../shell/apiClient';
import { buildDossiers, isDangerous, profileFreshness } from './dossiers';
import type { Encounter } from './model';
import { createProfileFetcher, IDLE_PROFILE, type ProfileState } from './playerProfile';

let ids = 0;
const met = (nickname: string, observedAt: string, fields: Partial<Encounter> = {}): Encounter => ({
  id: `e${(ids += 1)}`, nickname, outcome: 'eliminated', observedAt, confidence: 90, source: 'dogtag', ...fields,
});

describe('building dossiers', () => {
  it('nicknames that differ in letter case are one dossier, spelled as in the newest encounter', () => {
    const dossiers = buildDossiers(
      [
        met('KESTREL', '2026-03-02T10:00:00.000Z', { outcome: 'killed-by', faction: 'UNKNOWN' }),
        met('Lynx', '2026-03-01T12:00:00.000Z'),
        met('kestrel', '2026-03-01T10:00:00.000Z', { level: 30, prestige: 1, faction: 'USEC' }),
      ],
      'en-US',
    );
    expect(dossiers).toEqual([
      { nickname: 'KESTREL', encounters: 2, eliminated: 1, deaths: 1, lastSeenAt: '2026-03-02T10:00:00.000Z', level: 30, prestige: 1, faction: 'USEC' },
      { nickname: 'Lynx', encounters: 1, eliminated: 1, deaths: 0, lastSeenAt: '2026-03-01T12:00:00.000Z', faction: 'UNKNOWN' },
    ]);
  });

  it('the latest known level and faction win, whatever the stored order; a tie in time keeps the spelling', () => {
    const [dossier] = buildDossiers(
      [
        met('volk', '2026-03-01T10:00:00.000Z', { level: 10, faction: 'BEAR' }),
        met('Volk', '2026-03-01T10:00:00.000Z'),
        met('VOLK', '2026-03-03T10:00:00.000Z', { level: 12, faction: 'UNKNOWN' }),
      ],
      'en-US',
    );
    expect(dossier).toMatchObject({ nickname: 'VOLK', level: 12, faction: 'BEAR', encounters: 3 });
    expect(buildDossiers([met('volk', '2026-03-01T10:00:00.000Z'), met('Volk', '2026-03-01T10:00:00.000Z')], 'en-US')[0]?.nickname).toBe('volk');
  });

  it.each([
    [1, 2, true],
    [2, 2, false],
  ])('%i kills and %i deaths: dangerous %s', (eliminated, deaths, dangerous) => {
    const encounters = [
      ...Array.from({ length: eliminated }, () => met('a', '2026-03-01T10:00:00.000Z')),
      ...Array.from({ length: deaths }, () => met('a', '2026-03-01T10:00:00.000Z', { outcome: 'killed-by' })),
    ];
    const [dossier] = buildDossiers(encounters, 'en-US');
    expect(dossier && isDangerous(dossier)).toBe(dangerous);
  });
});

describe('profile freshness', () => {
  const now = Date.parse('2026-03-01T12:00:00.000Z');
  it.each([
    [{ source_updated_at: '2026-03-01T11:59:30Z' }, false, { kind: 'just-now' }],
    [{ source_updated_at: '2026-03-01T11:40:00Z' }, false, { kind: 'minutes', value: 20 }],
    [{ source_updated_at: '2026-03-01T11:15:00Z' }, true, { kind: 'minutes', value: 45 }],
    [{ source_updated_at: 'soon', fetched_at: '2026-03-01T09:00:00Z' }, true, { kind: 'hours', value: 3 }],
    [{ source_updated_at: 'soon' }, true, { kind: 'unknown' }],
    [{ source_updated_at: '2026-03-01T11:59:00Z', stale: true }, true, { kind: 'minutes', value: 1 }],
    [{ source_updated_at: '2026-03-01T12:10:00Z' }, false, { kind: 'just-now' }],
  ])('%j', (profile, stale, age) => {
    expect(profileFreshness(profile, now)).toEqual({ stale, age });
  });
});

describe('fetching a public profile from the service', () => {
  let service: NoxService;
  beforeAll(async () => {
    service = await startNoxService([]);
  }, 90_000);
  afterAll(() => service?.close());

  const fetchOf = async (nickname: string, client: Pick<ApiClient, 'request'> = createApiClient(service.url)) => {
    const states: ProfileState[] = [];
    await createProfileFetcher(client, (state) => states.push(state)).fetch(nickname);
    return states;
  };

  it('a sample-world player gets the profile and then its recent change', async () => {
    const states = await fetchOf('Kestrel_One');
    expect(states[0]).toMatchObject({ loading: true });
    const last = states[states.length - 1] ?? IDLE_PROFILE;
    expect(last).toMatchObject({ loading: false, error: null, notFound: false });
    expect(last.profile).toMatchObject({ source: 'nox-profile-mirror', stale: false });
    expect(typeof last.profile?.kd).toBe('number');
    expect(last.history?.snapshots).toHaveLength(30);
    expect(typeof last.history?.latest_delta?.raids).toBe('number');
  });

  it('an unknown nickname is the not-found state', async () => {
    const states = await fetchOf('Nobody_Here');
    expect(states[states.length - 1]).toMatchObject({ loading: false, notFound: true, profile: null });
  });

  it('a failed history request leaves the profile without its change line', async () => {
    const real = createApiClient(service.url);
    const client = {
      request: <T,>(path: string, options?: RequestInit) =>
        path.includes('/history') ? Promise.reject(new Error('history down')) : real.request<T>(path, options),
    };
    const last = (await fetchOf('Kestrel_One', client)).pop();
    expect(last?.profile).not.toBeNull();
    expect(last?.history).toBeNull();
    expect(last?.error).toBeNull();
  });

  it('a newer fetch of the card supersedes the one before', async () => {
    const states: ProfileState[] = [];
    const fetcher = createProfileFetcher(createApiClient(service.url), (state) => states.push(state));
    await Promise.all([fetcher.fetch('Nobody_Here'), fetcher.fetch('Kestrel_One')]);
    expect(states.some((state) => state.notFound)).toBe(false);
    expect(states[states.length - 1]?.profile).not.toBeNull();
  });
});
