// Build settings and the client's own identity.

export const PRODUCT_VERSION = '3.4.2';
export const SUPPORTED_API_SCHEMA_VERSIONS: readonly number[] = [1];
export const DEFAULT_API_URL = 'https://api.nox-raidmate.app';

export const API_BASE_URL: string = import.meta.env.VITE_NOX_API_URL || DEFAULT_API_URL;
