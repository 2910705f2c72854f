import { describe, expect, it } from 'vitest';
import {
  findWorldMap, mapImageUrl, placeMarker, project, projectionFor, type FloorLayer, type MapCalibration, type WorldLayersFile,
  type WorldMap,
} from './worldLayers';

function calibration(bounds: MapCalibration['bounds'], rotation: number): MapCalibration {
  return { normalized_name: 'm', aliases: [], bounds, transform: [1, 0, 1, 0], coordinate_rotation: rotation, author: 'a', layers: [] };
}

// The published calibrations of three maps, one per rotation.
const CUSTOMS = calibration([[698, -307], [-372, 237]], 180);
const FACTORY = calibration([[77, -64.5], [-65.5, 67.4]], 90);
const LAB = calibration([[-80, -477], [-287, -193]], 270);

describe('projection of world positions', () => {
  it.each([
    ['customs first corner', CUSTOMS, 698, -307, 0, 0],
    ['customs second corner', CUSTOMS, -372, 237, 100, 100],
    ['customs centre', CUSTOMS, 163, -35, 50, 50],
    ['factory first corner', FACTORY, 77, -64.5, 100, 0],
    ['factory second corner', FACTORY, -65.5, 67.4, 0, 100],
    ['lab first corner', LAB, -80, -477, 0, 100],
    ['lab second corner', LAB, -287, -193, 100, 0],
    ['lab centre', LAB, -183.5, -335, 50, 50],
  ])('%s', (_name, map, x, z, left, top) => {
    const point = project(projectionFor(map, null), x, z);
    expect(point.left).toBeCloseTo(left, 6);
    expect(point.top).toBeCloseTo(top, 6);
  });

  const floor: FloorLayer = {
    id: 'f2', level: 1, names: { en: '2nd', ru: '2', zh: '2' }, name: '2nd Floor', image: '/maps/floors/x.svg', imageSize: [100, 100],
    heightRange: [3, 6], worldBounds: [[100, -100], [0, 0]],
  };

  it('a floor with its own bounds projects onto them', () => {
    const point = project(projectionFor(CUSTOMS, floor), 50, -50);
    expect(point.left).toBeCloseTo(50, 6);
    expect(point.top).toBeCloseTo(50, 6);
  });

  it.each([
    ['inside the picture', null, { x: 163, y: 0, z: -35 }, true],
    ['outside the picture', null, { x: 900, y: 0, z: -35 }, false],
    ['on the floor', floor, { x: 50, y: 3, z: -50 }, true],
    ['at the floor upper height (excluded)', floor, { x: 50, y: 6, z: -50 }, false],
    ['below the floor', floor, { x: 50, y: 2.9, z: -50 }, false],
    ['outside the floor bounds', floor, { x: 150, y: 4, z: -50 }, false],
  ])('a marker %s is drawn: %s', (_name, selected, position, drawn) => {
    expect(placeMarker(projectionFor(CUSTOMS, selected), selected, position) !== null).toBe(drawn);
  });
});

describe('map lookup', () => {
  const map = { normalized_name: 'streets-of-tarkov', names: { en: 'Streets of Tarkov', ru: 'Улицы Таркова', zh: '塔科夫街区' } } as WorldMap;
  const file = { schema_version: 1, maps: [map] } as WorldLayersFile;

  it.each([['Streets of Tarkov'], ['streets-of-tarkov'], ['Улицы Таркова'], ['塔科夫街区']])('%s finds the map', (name) => {
    expect(findWorldMap(file, name)).toBe(map);
  });

  it.each([['Customs'], [''], [null]])('%j finds nothing', (name) => {
    expect(findWorldMap(file, name)).toBeNull();
  });

  it.each([
    ['Terminal', '/maps/supplemental/terminal.svg'],
    ['Icebreaker', '/maps/supplemental/icebreaker-2d.jpg'],
    ['Ледокол', '/maps/supplemental/icebreaker-2d.jpg'],
    ['The Labyrinth', '/maps/supplemental/labyrinth-2d.jpg'],
    ['Лабиринт', '/maps/supplemental/labyrinth-2d.jpg'],
    ['Streets of Tarkov', 'http://svc/v1/knowledge/maps/Streets%20of%20Tarkov/svg'],
  ])('the picture of %s', (name, expected) => {
    expect(mapImageUrl(name, (path) => `http://svc${path}`)).toBe(expected);
  });
});
