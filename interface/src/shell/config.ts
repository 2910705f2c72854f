// Build settings and the client's own identity.

export const PRODUCT_VERSION = '3.4.2';
export const SUPPORTED_API_SCHEMA_VERSIONS: readonly number[] = [1];
export const DEFAULT_API_URL = 'https://api.nox-raidmate.app';
export const DEFAULT_GAMEDATA_URL = 'https://api.tarkov.dev';
export const DEFAULT_GAMEDATA_IMAGES_URL = 'https://assets.tarkov.dev';

// The desktop core tells every page the service addresses in effect (its environment can move
// them), so the interface and the core always talk to the same service, and the system's language.
interface RuntimeSettings {
  apiUrl?: unknown;
  gamedataUrl?: unknown;
  gamedataImagesUrl?: unknown;
  systemLanguage?: unknown;
}

export function runtimeAddress(key: keyof RuntimeSettings, scope: object = globalThis): string | undefined {
  const runtime = (scope as { __NOX_RUNTIME__?: RuntimeSettings }).__NOX_RUNTIME__;
  const value = runtime?.[key];
  return typeof value === 'string' && value !== '' ? value : undefined;
}

export const API_BASE_URL: string =
  runtimeAddress('apiUrl') ?? (import.meta.env.VITE_NOX_API_URL || DEFAULT_API_URL);
export const GAMEDATA_URL: string =
  runtimeAddress('gamedataUrl') ?? (import.meta.env.VITE_NOX_GAMEDATA_URL || DEFAULT_GAMEDATA_URL);
export const GAMEDATA_IMAGES_URL: string =
  runtimeAddress('gamedataImagesUrl') ?? (import.meta.env.VITE_NOX_GAMEDATA_IMAGES_URL || DEFAULT_GAMEDATA_IMAGES_URL);

/** The account service's administration page: its own setting, else the service's `/admin`. */
export const ADMIN_URL: string = import.meta.env.VITE_NOX_ADMIN_URL || adminUrlOf(API_BASE_URL);

export function adminUrlOf(apiUrl: string): string {
  return `${apiUrl.replace(/\/+$/, '')}/admin`;
}

/** The system's language: as the core read it from the environment, else the browser's. */
export const SYSTEM_LANGUAGE: string =
  runtimeAddress('systemLanguage') ?? (typeof navigator === 'undefined' ? '' : navigator.language);
