export interface NoxService {
  url: string;
  close(): void;
}

export function startNoxService(origins: readonly string[], dataFile?: string | null): Promise<NoxService>;
