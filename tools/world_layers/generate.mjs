// Builds data/world-layers-v1.json and the schematic map pictures under data/maps/ from the facts
// in ./facts.mjs and the calibration dataset compiled into the core. The pictures are the
// project's own drawings: a grid over the calibrated bounds, the outlines of each floor's areas
// and the map's name. JPEG and PNG files are drawn with ImageMagick (`convert`).
//
// usage: node tools/world_layers/generate.mjs
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { BOSSES, EXTRACTS, FLOOR_NAMES, FLOOR_OUTLINES, MAPS, SOURCE } from './facts.mjs';

const ROOT = resolve(import.meta.dirname, '../..');
const DATA = join(ROOT, 'data');
const MAPS_DIR = join(DATA, 'maps');
const PICTURE_WIDTH = 1024;
const WHOLE_RANGE = [-10000, 10000];

function calibrationDataset() {
  const source = readFileSync(join(ROOT, 'core/game/map_calibration_data.cpp'), 'utf8');
  const match = /R"dataset\(([\s\S]*?)\)dataset"/.exec(source);
  if (!match) throw new Error('calibration dataset not found in the core');
  return JSON.parse(match[1]);
}

const slug = (text) => text.toLowerCase().replace(/[^a-z0-9]+/g, '-').replace(/^-|-$/g, '');
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

function floorNames(name) {
  const [en, ru, zh] = FLOOR_NAMES[name] ?? [name, name, name];
  return { en, ru, zh };
}

/** World-to-picture geometry of a region: the same rotation and percent mapping the interface uses. */
function geometry(bounds, rotationDeg) {
  const r = (rotationDeg * Math.PI) / 180;
  const rotate = ([x, z]) => [x * Math.cos(r) - z * Math.sin(r), x * Math.sin(r) + z * Math.cos(r)];
  const [a, b] = bounds.map(rotate);
  const minX = Math.min(a[0], b[0]);
  const maxX = Math.max(a[0], b[0]);
  const minZ = Math.min(a[1], b[1]);
  const maxZ = Math.max(a[1], b[1]);
  let width = PICTURE_WIDTH;
  let height = Math.round((PICTURE_WIDTH * (maxZ - minZ)) / (maxX - minX));
  if (height > 2 * PICTURE_WIDTH) {
    width = Math.round((width * 2 * PICTURE_WIDTH) / height);
    height = 2 * PICTURE_WIDTH;
  }
  height = Math.max(height, 256);
  const toPixel = (point) => {
    const [x, z] = rotate(point);
    return [((x - minX) / (maxX - minX)) * width, ((maxZ - z) / (maxZ - minZ)) * height];
  };
  return { width, height, toPixel };
}

/** The drawing of one picture as plain shapes, rendered to SVG or to ImageMagick commands. */
function schematic({ bounds, rotation, outlines }) {
  const shapes = [];
  const { width, height, toPixel } = bounds ? geometry(bounds, rotation) : { width: PICTURE_WIDTH, height: PICTURE_WIDTH, toPixel: null };
  shapes.push({ kind: 'rect', x: 0, y: 0, w: width, h: height, fill: '#11161b', stroke: 'none' });
  for (let i = 1; i < 10; i += 1) {
    shapes.push({ kind: 'line', x1: (width * i) / 10, y1: 0, x2: (width * i) / 10, y2: height, stroke: '#26303a' });
    shapes.push({ kind: 'line', x1: 0, y1: (height * i) / 10, x2: width, y2: (height * i) / 10, stroke: '#26303a' });
  }
  shapes.push({ kind: 'rect', x: 2, y: 2, w: width - 4, h: height - 4, fill: 'none', stroke: '#5d7080' });
  for (const [corner1, corner2, label] of toPixel ? outlines : []) {
    const [ax, ay] = toPixel(corner1);
    const [bx, by] = toPixel(corner2);
    const x = Math.min(ax, bx);
    const y = Math.min(ay, by);
    shapes.push({ kind: 'rect', x, y, w: Math.abs(bx - ax), h: Math.abs(by - ay), fill: '#d7a84a33', stroke: '#d7a84a' });
    if (label) shapes.push({ kind: 'text', x: x + 4, y: y + 14, size: 12, fill: '#f0d9a6', text: label });
  }
  // No title or other text: the interface names the map in the player's language beside it.
  return { width, height, shapes };
}

const escapeXml = (text) => text.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
const n = (value) => Number(value.toFixed(1));

function toSvg({ width, height, shapes }) {
  const body = shapes.map((s) => {
    if (s.kind === 'rect') return `<rect x="${n(s.x)}" y="${n(s.y)}" width="${n(s.w)}" height="${n(s.h)}" fill="${s.fill}" stroke="${s.stroke}"/>`;
    if (s.kind === 'line') return `<line x1="${n(s.x1)}" y1="${n(s.y1)}" x2="${n(s.x2)}" y2="${n(s.y2)}" stroke="${s.stroke}"/>`;
    return `<text x="${n(s.x)}" y="${n(s.y)}" font-size="${s.size}" fill="${s.fill}" font-family="sans-serif">${escapeXml(s.text)}</text>`;
  });
  return `<svg xmlns="http://www.w3.org/2000/svg" width="${width}" height="${height}" viewBox="0 0 ${width} ${height}">\n${body.join('\n')}\n</svg>\n`;
}

function imageMagickColor(color) {
  if (color === 'none') return 'none';
  if (color.length === 9) return `#${color.slice(7)}${color.slice(1, 7)}`.replace(/^#(..)(......)$/, '#$2$1');
  return color;
}

function writeRaster(picture, file) {
  const args = ['-size', `${picture.width}x${picture.height}`, 'xc:#11161b', '-font', 'DejaVu-Sans'];
  for (const s of picture.shapes) {
    if (s.kind === 'text') {
      args.push('-stroke', 'none', '-fill', s.fill, '-pointsize', String(s.size), '-annotate', `+${n(s.x)}+${n(s.y)}`, s.text);
    } else if (s.kind === 'line') {
      args.push('-fill', 'none', '-stroke', s.stroke, '-draw', `line ${n(s.x1)},${n(s.y1)} ${n(s.x2)},${n(s.y2)}`);
    } else {
      args.push('-fill', imageMagickColor(s.fill), '-stroke', s.stroke, '-draw', `rectangle ${n(s.x)},${n(s.y)} ${n(s.x + s.w)},${n(s.y + s.h)}`);
    }
  }
  execFileSync('convert', [...args, '-strip', '-quality', '82', file]);
}

const ICONS = {
  extract_pmc: ['#3fb950', 'circle'], extract_scav: ['#d29922', 'circle'], extract_shared: ['#58a6ff', 'circle'],
  loose_loot: ['#f0883e', 'diamond'], spawn_boss: ['#f85149', 'ring'], lock: ['#8b949e', 'square'],
  switch: ['#39c5cf', 'triangle'], hazard: ['#ff7b72', 'triangle'],
};

function writeIcon(name, [color, shape], file) {
  const draw = {
    circle: 'circle 16,16 16,4',
    ring: 'circle 16,16 16,3',
    diamond: 'polygon 16,3 29,16 16,29 3,16',
    square: 'rectangle 5,5 27,27',
    triangle: 'polygon 16,3 29,28 3,28',
  }[shape];
  execFileSync('convert', [
    '-size', '32x32', 'xc:none', '-fill', color, '-stroke', '#0d1117', '-strokewidth', '2', '-draw', draw,
    '-fill', '#ffffff', '-stroke', 'none', '-draw', 'circle 16,16 16,12', '-strip', `PNG32:${file}`,
  ]);
  return name;
}

/**
 * What the raid briefing knows of a map without positions, in the operations file's form: the
 * extracts (English names only; a name shared by two factions is told apart by the faction) and
 * the bosses with their chance. No source gives hazards.
 */
function briefing(name) {
  const extracts = EXTRACTS[name] ?? [];
  const keys = extracts.map(([english]) => slug(english));
  return {
    extracts: extracts.map(([english, faction, power], i) => ({
      name_key: keys.indexOf(keys[i]) === keys.lastIndexOf(keys[i]) ? keys[i] : `${keys[i]}-${faction}`,
      names: { en: english },
      faction,
      requires_power: power === true,
      position: null,
    })),
    bosses: (BOSSES[name] ?? []).map(([id, chance]) => ({ id, chance, positions: [] })),
    hazards: [],
  };
}

function unionBounds(boxes) {
  const xs = boxes.flatMap(([a, b]) => [a[0], b[0]]);
  const zs = boxes.flatMap(([a, b]) => [a[1], b[1]]);
  return [[Math.max(...xs), Math.min(...zs)], [Math.min(...xs), Math.max(...zs)]];
}

function build() {
  const dataset = calibrationDataset();
  rmSync(MAPS_DIR, { recursive: true, force: true });
  for (const folder of ['base', 'floors', 'supplemental', 'interactive']) mkdirSync(join(MAPS_DIR, folder), { recursive: true });

  const manifest = [];
  const writePicture = (folder, file, picture) => {
    const text = toSvg(picture);
    writeFileSync(join(MAPS_DIR, folder, file), text);
    if (folder === 'floors') manifest.push({ file, width: picture.width, height: picture.height, sha256: sha256(text) });
    return `/maps/${folder}/${file}`;
  };

  const maps = MAPS.map((facts) => {
    const calibration = dataset.maps.find((entry) => entry.normalized_name === facts.name || entry.aliases.includes(facts.name)) ?? null;
    const bounds = calibration?.bounds ?? null;
    const rotation = calibration?.coordinate_rotation ?? 0;
    const outlines = FLOOR_OUTLINES[calibration?.normalized_name] ?? {};
    const allOutlines = Object.values(outlines).flat().filter(Boolean).flat();
    const base = writePicture('base', `${facts.name}.svg`, schematic({ bounds, rotation, outlines: allOutlines }));

    const floors = [];
    let groundId = null;
    if (calibration && calibration.layers.length > 0) {
      const groundRange = facts.ground ?? WHOLE_RANGE;
      // A map whose ground level is one of its named floors (Icebreaker's infirmary deck) starts there.
      const namedGround = calibration.layers.find(
        (layer) => layer.height_ranges.length === 1 && layer.height_ranges[0].join() === groundRange.join(),
      );
      groundId = namedGround ? slug(namedGround.name) : 'ground';
      if (!namedGround) floors.push({ name: 'Ground Floor', id: 'ground', heightRange: groundRange, boxes: null });
      for (const layer of calibration.layers) {
        const bands = outlines[layer.name] ?? [];
        const boxes = layer.height_ranges.map((_, i) => bands[i] ?? null);
        floors.push({
          name: layer.name,
          id: slug(layer.name),
          heightRange: [Math.min(...layer.height_ranges.map((r) => r[0])), Math.max(...layer.height_ranges.map((r) => r[1]))],
          boxes: boxes.every(Boolean) ? boxes.flat() : null,
        });
      }
    }
    // Floors open to the bottom (the sources write -1000 or -10000) sort below all others, by their tops.
    const heightKey = ([low, high]) => (low > -1000 ? low : high - 10000);
    const sorted = [...floors].sort((a, b) => heightKey(a.heightRange) - heightKey(b.heightRange));
    const groundIndex = sorted.findIndex((floor) => floor.id === groundId);
    const floorLayers = floors.map((floor) => {
      const worldBounds = floor.boxes ? unionBounds(floor.boxes) : undefined;
      const names = floorNames(floor.name);
      const picture = schematic({ bounds: worldBounds ?? bounds, rotation, outlines: floor.boxes ?? [] });
      const image = writePicture('floors', `${facts.name}-${floor.id}.svg`, picture);
      return {
        id: floor.id,
        level: sorted.indexOf(floor) - groundIndex,
        names,
        name: floor.name,
        image,
        imageSize: [picture.width, picture.height],
        heightRange: floor.heightRange,
        ...(worldBounds ? { worldBounds } : {}),
      };
    });

    return {
      id: facts.id,
      normalized_name: facts.name,
      names: { en: facts.en, ru: facts.ru, zh: facts.zh },
      raid_duration_min: facts.minutes,
      players: facts.players,
      base_image: base,
      floor_layers: floorLayers,
      default_floor_layer: groundId,
      calibration: calibration && {
        normalized_name: calibration.normalized_name,
        aliases: calibration.aliases,
        bounds: calibration.bounds,
        transform: calibration.transform,
        coordinate_rotation: calibration.coordinate_rotation,
        author: calibration.author,
        layers: calibration.layers,
      },
      briefing: briefing(facts.name),
      // No free source gives positions of these; the layers say so instead of guessing.
      extracts: [],
      loot_hotspots: [],
      bosses: [],
      locks: [],
      switches: [],
      hazards: [],
      btr_stops: [],
      counters: { locks: 0, switches: 0, hazards: 0, btr_stops: 0 },
    };
  });

  // Pictures the interface uses for three maps in place of the service's.
  const supplemental = (name) => {
    const calibration = dataset.maps.find((entry) => entry.normalized_name === name);
    return schematic({ bounds: calibration.bounds, rotation: calibration.coordinate_rotation, outlines: [] });
  };
  writePicture('supplemental', 'terminal.svg', supplemental('terminal'));
  writeRaster(supplemental('icebreaker'), join(MAPS_DIR, 'supplemental', 'icebreaker-2d.jpg'));
  writeRaster(supplemental('the-labyrinth'), join(MAPS_DIR, 'supplemental', 'labyrinth-2d.jpg'));
  for (const [name, style] of Object.entries(ICONS)) writeIcon(name, style, join(MAPS_DIR, 'interactive', `${name}.png`));

  writeFileSync(join(MAPS_DIR, 'floors', 'manifest.json'), `${JSON.stringify({
    schema_version: 1, coordinate_model: 'one X/Z plane per floor; Y selects the visible floor', assets: manifest,
  }, null, 1)}\n`);
  const file = {
    schema_version: 1,
    generated_at: dataset.generated_at,
    source: SOURCE,
    content_sha256: sha256(JSON.stringify(maps)),
    maps,
  };
  writeFileSync(join(DATA, 'world-layers-v1.json'), `${JSON.stringify(file)}\n`);
  console.log(`world-layers-v1.json: ${maps.length} maps, ${manifest.length} floor pictures`);
}

build();
