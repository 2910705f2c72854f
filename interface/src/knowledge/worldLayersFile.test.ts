// The shipped world-layer file and its pictures, as the generator left them in data/.
import { createHash } from 'node:crypto';
import { existsSync, readFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { describe, expect, it } from 'vitest';
import { findWorldMap, initialFloor, type WorldLayersFile } from './worldLayers';

const data = resolve(import.meta.dirname, '../../../data');
const file = JSON.parse(readFileSync(join(data, 'world-layers-v1.json'), 'utf8')) as WorldLayersFile;
const local = (url: string) => join(data, url.startsWith('/maps/') ? url.slice(1) : url.replace(/^\/data\//, ''));
const sha256 = (path: string) => createHash('sha256').update(readFileSync(path)).digest('hex');

describe('shipped world layers', () => {
  it('is schema 1 with its content hash, and every map, floor and icon picture exists', () => {
    expect(file.schema_version).toBe(1);
    expect(file.content_sha256).toBe(createHash('sha256').update(JSON.stringify(file.maps)).digest('hex'));
    const pictures = file.maps.flatMap((map) => [map.base_image ?? '', ...map.floor_layers.map((floor) => floor.image)]);
    for (const icon of ['extract_pmc', 'extract_scav', 'extract_shared', 'loose_loot', 'spawn_boss', 'lock', 'switch', 'hazard']) {
      pictures.push(`/maps/interactive/${icon}.png`);
    }
    pictures.push('/maps/supplemental/terminal.svg', '/maps/supplemental/icebreaker-2d.jpg', '/maps/supplemental/labyrinth-2d.jpg');
    expect(pictures.filter((url) => !existsSync(local(url)))).toEqual([]);
  });

  it('lists every floor picture in the manifest with its size and digest', () => {
    const manifest = JSON.parse(readFileSync(join(data, 'maps/floors/manifest.json'), 'utf8')) as {
      schema_version: number;
      assets: { file: string; width: number; height: number; sha256: string }[];
    };
    expect(manifest.schema_version).toBe(1);
    const floors = file.maps.flatMap((map) => map.floor_layers);
    expect(manifest.assets.map((asset) => `/maps/floors/${asset.file}`).sort()).toEqual(floors.map((floor) => floor.image).sort());
    for (const asset of manifest.assets) {
      expect(sha256(join(data, 'maps/floors', asset.file))).toBe(asset.sha256);
      const floor = floors.find((layer) => layer.image.endsWith(`/${asset.file}`));
      expect(floor?.imageSize).toEqual([asset.width, asset.height]);
    }
  });

  it.each([
    ['Customs', 'customs', 180, 'ground'],
    ['Таможня', 'customs', 180, 'ground'],
    ['Night Factory', 'night-factory', 90, 'ground'],
    ['The Lab', 'the-lab', 270, 'ground'],
    ['Woods', 'woods', 180, null],
  ])('%s has its calibration and starting floor', (name, normalized, rotation, floor) => {
    const map = findWorldMap(file, name);
    expect(map?.normalized_name).toBe(normalized);
    expect(map?.calibration?.coordinate_rotation).toBe(rotation);
    expect(map && initialFloor(map)?.id).toBe(floor ?? undefined);
  });

  it('floors of a map are ordered around the ground level, which holds level 0', () => {
    const customs = findWorldMap(file, 'customs');
    const levels = Object.fromEntries(customs?.floor_layers.map((floor) => [floor.id, floor.level]) ?? []);
    expect(levels).toEqual({ ground: 0, underground: -1, '2nd-floor': 1, '3rd-floor': 2, '4th-floor': 3 });
  });
});
