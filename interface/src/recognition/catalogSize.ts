// The size of the server's item catalogue for diagnostics: the total of the fingerprint catalogue
// the page loads anyway (shared with the preload), none while recognition is off or unreachable.

import { useEffect, useState } from 'react';
import { modeProfile } from '../preferences/preferences';
import { usePreference } from '../preferences/preferencesStore';

export function useCatalogSize(): number | null {
  const mode = usePreference('resourceMode');
  const [size, setSize] = useState<number | null>(null);
  useEffect(() => {
    const { inventoryCv, fingerprintLimit } = modeProfile(mode);
    if (!inventoryCv) return;
    let current = true;
    import('../accounting/catalog')
      .then(({ loadFingerprintCatalog }) => loadFingerprintCatalog(undefined, fingerprintLimit))
      .then((catalog) => current && setSize(catalog.total))
      .catch(() => {});
    return () => {
      current = false;
    };
  }, [mode]);
  return size;
}
