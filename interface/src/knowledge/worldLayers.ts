// The shipped world-layer file: map facts, floors, calibration, and the projection of world
// positions onto the map picture.

export type Bounds = [[number, number], [number, number]];
export type LocalizedNames = { en: string; ru: string; zh: string };

export interface WorldPosition {
  x: number;
  y: number;
  z: number;
}

export interface FloorLayer {
  id: string;
  level: number;
  names: LocalizedNames;
  name: string;
  image: string;
  imageSize: [number, number];
  heightRange: [number, number];
  worldBounds?: Bounds;
}

export interface MapCalibration {
  normalized_name: string;
  aliases: string[];
  bounds: Bounds;
  transform: [number, number, number, number];
  coordinate_rotation: number;
  author: string;
  layers: { name: string; height_ranges: [number, number][] }[];
}

export interface Extract {
  name_key: string;
  names: LocalizedNames;
  faction: 'pmc' | 'scav' | 'shared';
  requires_power: boolean;
  position: WorldPosition;
}

export interface NamedObject {
  id: string;
  name: string;
  position: WorldPosition;
}

export interface WorldMap {
  id: string;
  normalized_name: string;
  names: LocalizedNames;
  raid_duration_min: number | null;
  players: string | null;
  base_image: string | null;
  floor_layers: FloorLayer[];
  default_floor_layer: string | null;
  calibration: MapCalibration | null;
  extracts: Extract[];
  loot_hotspots: { position: WorldPosition; score: number; loose: number; containers: number }[];
  bosses: { id: string; chance: number; positions: WorldPosition[] }[];
  locks: NamedObject[];
  switches: NamedObject[];
  hazards: NamedObject[];
  btr_stops: NamedObject[];
  counters: { locks: number; switches: number; hazards: number; btr_stops: number };
}

export interface WorldLayersFile {
  schema_version: 1;
  generated_at: string;
  source: { url: string; provider: string };
  content_sha256: string;
  maps: WorldMap[];
}

export const WORLD_LAYERS_URL = '/data/world-layers-v1.json';

/** The file, or null when it cannot be read or is of another schema. */
export async function loadWorldLayers(fetcher: typeof fetch = fetch): Promise<WorldLayersFile | null> {
  try {
    const response = await fetcher(WORLD_LAYERS_URL);
    if (!response.ok) return null;
    const file = (await response.json()) as Partial<WorldLayersFile>;
    return file.schema_version === 1 && Array.isArray(file.maps) ? (file as WorldLayersFile) : null;
  } catch {
    return null;
  }
}

/** Lower case, letters and digits only. */
export function layerKey(name: string): string {
  return name.toLowerCase().replace(/[^\p{L}\p{N}]/gu, '');
}

/** The map whose normalized name or any of whose names is `mapName`, compared by `layerKey`. */
export function findNamedMap<T extends { normalized_name: string; names: Partial<LocalizedNames> | null }>(maps: readonly T[], mapName: string | null): T | null {
  const key = layerKey(mapName ?? '');
  if (!key) return null;
  return maps.find((map) => layerKey(map.normalized_name) === key || Object.values(map.names ?? {}).some((name) => layerKey(name) === key)) ?? null;
}

export function findWorldMap(file: WorldLayersFile | null, mapName: string | null): WorldMap | null {
  return file ? findNamedMap(file.maps, mapName) : null;
}

/** Where the world-layer picture comes from: the selected floor, the base picture, else the given one. */
export function layerPicture(map: WorldMap, floor: FloorLayer | null, fallback: string | null): string | null {
  return floor?.image ?? map.base_image ?? fallback;
}

export interface Projection {
  minX: number;
  maxX: number;
  minZ: number;
  maxZ: number;
  cos: number;
  sin: number;
}

function rotate(x: number, z: number, cos: number, sin: number): [number, number] {
  return [x * cos - z * sin, x * sin + z * cos];
}

export function projectionFor(calibration: MapCalibration, floor: FloorLayer | null): Projection {
  const radians = (calibration.coordinate_rotation * Math.PI) / 180;
  const cos = Math.cos(radians);
  const sin = Math.sin(radians);
  const [[x1, z1], [x2, z2]] = floor?.worldBounds ?? calibration.bounds;
  const [ax, az] = rotate(x1, z1, cos, sin);
  const [bx, bz] = rotate(x2, z2, cos, sin);
  return { minX: Math.min(ax, bx), maxX: Math.max(ax, bx), minZ: Math.min(az, bz), maxZ: Math.max(az, bz), cos, sin };
}

/** Position in percent of the picture (left, top); may fall outside 0..100. */
export function project(projection: Projection, x: number, z: number): { left: number; top: number } {
  const [rx, rz] = rotate(x, z, projection.cos, projection.sin);
  return {
    left: ((rx - projection.minX) / (projection.maxX - projection.minX)) * 100,
    top: ((projection.maxZ - rz) / (projection.maxZ - projection.minZ)) * 100,
  };
}

function insideBounds(bounds: Bounds, position: WorldPosition): boolean {
  const [[x1, z1], [x2, z2]] = bounds;
  return (
    position.x >= Math.min(x1, x2) && position.x <= Math.max(x1, x2) && position.z >= Math.min(z1, z2) && position.z <= Math.max(z1, z2)
  );
}

/** Where to draw a world position, or null when it is off the picture or not on the selected floor. */
export function placeMarker(
  projection: Projection,
  floor: FloorLayer | null,
  position: WorldPosition,
): { left: number; top: number } | null {
  if (floor) {
    if (floor.worldBounds && !insideBounds(floor.worldBounds, position)) return null;
    const [low, high] = floor.heightRange;
    if (!(position.y >= low && position.y < high)) return null;
  }
  const point = project(projection, position.x, position.z);
  const inside = (value: number) => value >= 0 && value <= 100;
  return inside(point.left) && inside(point.top) ? point : null;
}

export function initialFloor(map: WorldMap): FloorLayer | null {
  return map.floor_layers.find((floor) => floor.id === map.default_floor_layer) ?? map.floor_layers[0] ?? null;
}

/** The picture of a quest's map outside the world-layer file: three shipped, else the service's. */
export function mapImageUrl(mapName: string, serviceUrl: (path: string) => string): string {
  const key = mapName.toLowerCase().replace(/[^a-zа-яё0-9]/g, '');
  if (key === 'terminal') return '/maps/supplemental/terminal.svg';
  if (key === 'icebreaker' || key === 'ледокол') return '/maps/supplemental/icebreaker-2d.jpg';
  if (key === 'thelabyrinth' || key === 'labyrinth' || key === 'лабиринт') return '/maps/supplemental/labyrinth-2d.jpg';
  return serviceUrl(`/v1/knowledge/maps/${encodeURIComponent(mapName)}/svg`);
}
