// Content hashes of synchronised values: 32-bit FNV-1a over UTF-16 code units.

export function contentHash(value: string | null): string {
  if (value === null) return 'deleted';
  let hash = 2166136261;
  for (let index = 0; index < value.length; index += 1) {
    hash ^= value.charCodeAt(index);
    hash = Math.imul(hash, 16777619) >>> 0;
  }
  return hash.toString(16).padStart(8, '0');
}
