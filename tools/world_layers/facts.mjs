// Facts about the game's maps that the world-layer file is built from: identifiers, names in the
// three languages, raid durations and player counts, the height band of each map's ground level,
// the outlines (world x/z corners) of the areas each upper or lower floor covers, and the extracts
// and bosses the raid briefing names. Calibration
// numbers (bounds, transform, rotation, floor heights) come from the core's calibration dataset.

export const SOURCE = {
  url: 'https://github.com/the-hideout/tarkov-dev/blob/main/src/data/maps.json',
  provider: 'tarkov.dev community map data',
};

/** `calibration`: the calibration dataset entry whose name or aliases hold the map, if any. */
export const MAPS = [
  { id: '55f2d3fd4bdc2d5f408b4567', name: 'factory', en: 'Factory', ru: 'Завод', zh: '工厂', minutes: 20, players: '7-8', ground: [-1, 3] },
  { id: '59fc81d786f774390775787e', name: 'night-factory', en: 'Night Factory', ru: 'Ночной Завод', zh: '夜间工厂', minutes: 25, players: '5-6', ground: [-1, 3] },
  { id: '56f40101d2720b2a4d8b45d6', name: 'customs', en: 'Customs', ru: 'Таможня', zh: '海关', minutes: 35, players: '10-12', ground: [-1000, 1000] },
  { id: '5704e3c2d2720bac5b8b4567', name: 'woods', en: 'Woods', ru: 'Лес', zh: '森林', minutes: 35, players: '10-14' },
  { id: '5704e4dad2720bb55b8b4567', name: 'lighthouse', en: 'Lighthouse', ru: 'Маяк', zh: '灯塔', minutes: 40, players: '10-12' },
  { id: '5704e554d2720bac5b8b456e', name: 'shoreline', en: 'Shoreline', ru: 'Берег', zh: '海岸线', minutes: 45, players: '10-14', ground: [-1000, -1] },
  { id: '5704e5fad2720bc05b8b4567', name: 'reserve', en: 'Reserve', ru: 'Резерв', zh: '储备站', minutes: 40, players: '9-11', ground: [-7, 10000] },
  { id: '5714dbc024597771384a510d', name: 'interchange', en: 'Interchange', ru: 'Развязка', zh: '立交桥', minutes: 40, players: '11-15' },
  { id: '5714dc692459777137212e12', name: 'streets-of-tarkov', en: 'Streets of Tarkov', ru: 'Улицы Таркова', zh: '塔科夫街区', minutes: 40, players: '12-16', ground: [-6, 10] },
  { id: '5b0fc42d86f7744a585f9105', name: 'the-lab', en: 'The Lab', ru: 'Лаборатория', zh: '实验室', minutes: 30, players: '8-10', ground: [-0.9, 3] },
  { id: '653e6760052c01c1c805532f', name: 'ground-zero', en: 'Ground Zero', ru: 'Эпицентр', zh: '中心区', minutes: 30, players: '9-10', ground: [-1000, 28] },
  { id: '65b8d6f5cdde2479cb2a3125', name: 'ground-zero-21', en: 'Ground Zero 21+', ru: 'Эпицентр 21+', zh: '中心区 21+', minutes: 30, players: '9-12', ground: [-1000, 28] },
  { id: '68236e8153654e8c1200798a', name: 'ground-zero-tutorial', en: 'Ground Zero Tutorial', ru: 'Эпицентр (обучение)', zh: '中心区（教程）', minutes: 30, players: '9-12' },
  { id: '6733700029c367a3d40b02af', name: 'the-labyrinth', en: 'The Labyrinth', ru: 'Лабиринт', zh: '迷宫', minutes: 30, players: '5-5' },
  { id: '6925a2c38bdebd9e2302692e', name: 'terminal', en: 'Terminal', ru: 'Терминал', zh: '码头', minutes: 50, players: '1-5' },
  { id: 'icebreaker', name: 'icebreaker', en: 'Icebreaker', ru: 'Ледокол', zh: '破冰船', minutes: null, players: null, ground: [18.92, 19.56] },
];

/** Floor names the game uses, in the three languages. */
export const FLOOR_NAMES = {
  'Ground Floor': ['Ground Floor', '1-й этаж', '1层'],
  '2nd Floor': ['2nd Floor', '2-й этаж', '2层'],
  '3rd Floor': ['3rd Floor', '3-й этаж', '3层'],
  '4th Floor': ['4th Floor', '4-й этаж', '4层'],
  '5th Floor': ['5th Floor', '5-й этаж', '5层'],
  Underground: ['Underground', 'Подземный', '地下'],
  Garage: ['Garage', 'Гараж', '车库'],
  Tunnels: ['Tunnels', 'Туннели', '隧道'],
  Bunkers: ['Bunkers', 'Бункеры', '地堡'],
  'Second Level': ['Second Level', 'Второй уровень', '第二层'],
  Technical: ['Technical', 'Технический уровень', '技术层'],
  Infirmary: ['Infirmary', 'Лазарет', '医务室'],
  Helipad: ['Helipad', 'Вертолётная площадка', '直升机停机坪'],
  'Gym/Canteen': ['Gym/Canteen', 'Спортзал и столовая', '健身房/食堂'],
  'Accommodation (lower)': ['Accommodation (lower)', 'Жилой блок (нижний)', '住宿区（下层）'],
  'Accommodation (mid)': ['Accommodation (mid)', 'Жилой блок (средний)', '住宿区（中层）'],
  'Accommodation (upper)': ['Accommodation (upper)', 'Жилой блок (верхний)', '住宿区（上层）'],
  "Officers' Deck": ["Officers' Deck", 'Офицерская палуба', '军官甲板'],
  'Stairs (blocked)': ['Stairs (blocked)', 'Лестница (закрыта)', '楼梯（封闭）'],
  Bridge: ['Bridge', 'Мостик', '舰桥'],
  'Bridge Roof': ['Bridge Roof', 'Крыша мостика', '舰桥顶部'],
  'Control Room': ['Control Room', 'Пункт управления', '控制室'],
  'Engine Room': ['Engine Room', 'Машинное отделение', '机舱'],
  'Engine Room (upper)': ['Engine Room (upper)', 'Машинное отделение (верх)', '机舱（上层）'],
  'Fuel Pumps (lower)': ['Fuel Pumps (lower)', 'Топливные насосы (низ)', '燃油泵（下层）'],
  'Fuel Pumps': ['Fuel Pumps', 'Топливные насосы', '燃油泵'],
  'Storage/Security': ['Storage/Security', 'Склад и охрана', '仓库/安保'],
};

/**
 * Areas covered by a floor: for each height band of the calibration layer (same order), the
 * outlined areas as [[x1, z1], [x2, z2], label]; a band without outlines covers the whole map.
 */
export const FLOOR_OUTLINES = {
  'ground-zero': {
    '2nd Floor': [null, [[[98, 216], [91, 228], 'm showroom']]],
    Garage: [[[[117, -100], [43, 190], 'garage'], [[143, 49], [117, 80], 'underpass']]],
  },
  customs: {
    '2nd Floor': [
      [[[243, 190], [165, 125], 'dorms'], [[116, -83], [72, -170], 'mechanic'], [[356, -30], [341, -84], 'switch 2nd'],
        [[334, -52], [321, -59], 'switch 2nd'], [[589, 10], [577, -1], 'scav checkpoint'], [[580, -104], [532, -134], 'dead scav warehouse'],
        [[625, -120], [599, -139], 'pump 2nd']],
      [[[580, -104], [532, -134], 'dead scav warehouse'], [[-199, -90], [-223, -131], 'big red 2nd'], [[239, 3], [169, -160], 'skeleton'],
        [[336, -56], [316, -95], 'switch snipe'], [[584, -46], [556, -92], 'USEC 2nd'], [[93, 0], [65, -22], 'construction 2nd']],
      [[[497, -44], [450, -90], 'chemical warehouse sniper scav']],
      [[[73, 57], [22, -38], 'warehouse 17']],
      [[[119, -57], [100, -42], 'boiler']],
      [[[279, -79], [246, -1.4], 'oilrig & panda']],
    ],
    '3rd Floor': [
      [[[243, 190], [165, 125], 'dorms']], [[[73, -73], [22, -38], 'warehouse 17']], [[[126, -64], [88, -35], 'boiler']],
      [[[279, -79], [246, -1.4], 'oilrig & panda']],
    ],
    '4th Floor': [[[[279, -79], [246, -1.4], 'oilrig & panda']]],
    Underground: [
      [[[635, -137], [620, -125], 'zb-1011'], [[473, -122], [458, -110], 'zb-1012'], [[314, -173], [308, -184], 'old gas'],
        [[349, -88], [323, -32], 'switch basement'], [[219, -158], [193, -137], 'zb-013'], [[122, -61], [88, -40], 'boiler room']],
    ],
  },
  interchange: {
    '2nd Floor': [[[[120, 218], [-222, -327], 'mall']]],
    '3rd Floor': [[[[120, 218], [-222, -327], 'mall']]],
  },
  'the-lab': {
    'Second Level': [[[[-101, -422], [-271, -270], 'second level']]],
  },
  reserve: {
    '2nd Floor': [
      [[[1, 164], [-17, 199], 'dome']], [[[-77, 26], [-177, 106], 'pawns'], [[62, 59], [51, 108], 'checkpoint fence tower']],
      [[[-104, -37], [-177, 5], 'black bishop']], [[[-47, -47], [-85, -18], 'white bishop']], [[[-19.91, -13], [-78, 39], 'white king']],
      [[[99, -50], [-2, 7], 'knights']], [[[191, -175], [137, -120], 'train depot']],
      [[[-109, -156], [-119, -147], 'towers'], [[289, -92], [299, -82], 'towers'], [[3, -210], [-7, -200], 'towers'],
        [[195, -260], [185, -250], 'towers'], [[276, 17], [266, 27], 'towers']],
      [[[-128, -139], [-146, -120], 'scav lands']],
    ],
    '3rd Floor': [
      [[[1, 164], [-17, 199], 'dome']], [[[-77, 26], [-177, 106], 'pawns']], [[[-104, -37], [-177, 5], 'black bishop']],
      [[[-47, -47], [-85, -18], 'white bishop']], [[[-19.91, -13], [-78, 39], 'white king']], [[[99, -50], [-2, 7], 'knights']],
    ],
    '4th Floor': [
      [[[1, 164], [-17, 199], 'dome']], [[[-77, 26], [-177, 106], 'pawns']], [[[-19.91, -13], [-78, 39], 'white king']],
      [[[99, -50], [-2, 7], 'knights']],
    ],
    '5th Floor': [[[[-77, 26], [-177, 106], 'pawns']]],
    Bunkers: [
      [[[128, -208], [18, -33], 'storage bunker'], [[-46, -42], [-176, 127], 'command bunkers']], [[[-40, 124], [-124, 189], 'D2']],
      [[[23, 173], [-65, 189], 'dome tunnels']], [[[74, -196], [19, -149], 'bunker hermetic door bunkers']],
      [[[-246, -79], [-274, -53], 'E1 bunkers'], [[238, -26], [126, 45], 'bunkers']],
    ],
  },
  shoreline: {
    Underground: [[[[-137, -68], [-237, -104], 'west wing'], [[-234, -134], [-268, -163], 'admin']]],
  },
};

/**
 * Extracts of each map for the raid briefing: [English name, faction, needs power]. The sources
 * give neither Russian or Chinese names nor positions of extracts; a map not listed has no known
 * extracts.
 */
export const EXTRACTS = {
  'factory': [['Cellars', 'pmc'], ['Gate 3', 'scav'], ['Gate 3', 'pmc'], ['Camera Bunker Door', 'scav'], ['Office Window', 'scav'], ['Gate 0', 'pmc'], ['Med Tent Gate', 'pmc'], ['Courtyard Gate', 'pmc'], ["Smugglers' Passage", 'pmc']],
  'customs': [['ZB-013', 'pmc', true], ['Dorms V-Ex', 'pmc'], ['ZB-1011', 'pmc'], ['Crossroads', 'shared'], ['Old Gas Station', 'pmc'], ['Trailer Park', 'pmc'], ['RUAF Roadblock', 'pmc'], ['Military Base CP', 'scav'], ['Passage Between Rocks', 'scav'], ['Railroad to Military Base', 'scav'], ['Old Road Gate', 'scav'], ['Sniper Roadblock', 'scav'], ['Railroad to Port', 'scav'], ["Trailer Park Workers' Shack", 'scav'], ['Railroad to Tarkov', 'scav'], ['RUAF Roadblock', 'scav'], ['Warehouse 17', 'scav'], ['Factory Shacks', 'scav'], ['Warehouse 4', 'scav'], ['Old Gas Station Gate', 'scav'], ['Factory Far Corner', 'scav'], ['Administration Gate', 'scav'], ['Railroad Passage (Flare)', 'pmc'], ['Scav Checkpoint', 'scav'], ['Boiler Room Basement (Co-op)', 'shared'], ["Smugglers' Boat", 'pmc'], ["Smugglers' Bunker (ZB-1012)", 'pmc']],
  'woods': [['Friendship Bridge (Co-Op)', 'shared'], ['RUAF Gate', 'pmc'], ['ZB-016', 'pmc'], ['ZB-014', 'pmc'], ['UN Roadblock', 'pmc'], ['Bridge V-Ex', 'pmc'], ['Outskirts', 'scav'], ["Dead Man's Place", 'scav'], ['Boat', 'scav'], ['Scav House', 'scav'], ['Scav Bunker', 'scav'], ['Mountain Stash', 'scav'], ['Eastern Rocks', 'scav'], ['Old Railway Depot', 'scav'], ['UN Roadblock', 'scav'], ['RUAF Roadblock', 'scav'], ['Outskirts', 'pmc'], ['Northern UN Roadblock', 'pmc'], ['Power Line Passage (Flare)', 'pmc'], ['Railway Bridge to Tarkov', 'pmc']],
  'lighthouse': [['Armored Train', 'shared'], ['Road to Military Base V-Ex', 'pmc'], ['Side Tunnel (Co-Op)', 'shared'], ['Mountain Pass', 'pmc'], ['Path to Shoreline', 'pmc'], ['Path to Shoreline', 'scav'], ['Northern Checkpoint', 'pmc'], ['Southern Road', 'pmc'], ['Southern Road Landslide', 'scav'], ['Hideout Under the Landing Stage', 'scav'], ['Scav Hideout at the Grotto', 'scav'], ['Industrial Zone Gates', 'scav'], ['Passage by the Lake', 'pmc']],
  'shoreline': [['Road to North V-Ex', 'pmc'], ['Road to Customs', 'pmc'], ['Railway Bridge', 'pmc'], ['Tunnel', 'pmc'], ['Path to Lighthouse', 'pmc'], ['Road to Customs', 'scav'], ['Lighthouse', 'scav'], ['Ruined Road', 'scav'], ['East Wing Gym Entrance', 'scav'], ['Admin Basement', 'scav'], ["Smugglers' Path (Co-op)", 'shared'], ['Pier Boat', 'pmc'], ["Climber's Trail", 'pmc'], ['Mountain Bunker', 'pmc']],
  'reserve': [['Armored Train', 'shared'], ['D-2', 'pmc', true], ['Bunker Hermetic Door', 'shared', true], ['Cliff Descent', 'pmc'], ['Scav Lands (Co-Op)', 'shared'], ['Sewer Manhole', 'shared'], ['Hole in the Wall by the Mountains', 'scav'], ['Heating Pipe', 'scav'], ['Depot Hermetic Door', 'scav'], ['Checkpoint Fence', 'scav'], ['Exit to Woods', 'pmc']],
  'interchange': [['Emercom Checkpoint', 'shared'], ['Railway Exfil', 'shared'], ['Power Station V-Ex', 'pmc'], ['Scav Camp (Co-Op)', 'shared'], ['Hole in the Fence', 'pmc'], ['Saferoom Exfil', 'pmc']],
  'streets-of-tarkov': [['Entrance to Catacombs', 'scav'], ['Ventilation Shaft', 'scav'], ['Sewer Manhole', 'scav'], ['Near Kamchatskaya Arch', 'scav'], ['Cardinal Apartment Complex Parking', 'scav'], ['Klimov Shopping Mall Exfil', 'scav'], ['Courtyard', 'pmc'], ['Primorsky Ave Taxi V-Ex', 'pmc'], ['Stylobate Building Elevator', 'pmc'], ['Crash Site', 'pmc'], ['Sewer River', 'pmc'], ['Damaged House', 'pmc'], ['Collapsed Crane', 'pmc'], ['Klimov Street (Flare)', 'pmc'], ['Pinewood Basement (Co-Op)', 'shared'], ['Expo Checkpoint', 'pmc'], ["Smugglers' Basement", 'pmc']],
  'night-factory': [['Cellars', 'pmc'], ['Gate 3', 'scav'], ['Gate 3', 'pmc'], ['Camera Bunker Door', 'scav'], ['Office Window', 'scav'], ['Gate 0', 'pmc'], ['Med Tent Gate', 'pmc'], ['Courtyard Gate', 'pmc'], ["Smugglers' Passage", 'pmc']],
  'the-lab': [['Medical Block Elevator', 'shared', true], ['Cargo Elevator', 'shared', true], ['Main Elevator', 'shared', true], ['Ventilation Shaft', 'pmc'], ['Sewage Conduit', 'pmc'], ['Parking Gate', 'pmc'], ['Hangar Gate', 'pmc']],
  'ground-zero': [['Police Cordon V-Ex', 'pmc'], ['Emercom Checkpoint', 'shared'], ['Scav Checkpoint (Co-op)', 'shared'], ['Nakatani Basement Stairs', 'shared'], ['Mira Ave (Flare)', 'pmc'], ['Tartowers Sales Office', 'pmc']],
  'ground-zero-21': [['Police Cordon V-Ex', 'pmc'], ['Emercom Checkpoint', 'shared'], ['Scav Checkpoint (Co-op)', 'shared'], ['Nakatani Basement Stairs', 'shared'], ['Mira Ave (Flare)', 'pmc'], ['Tartowers Sales Office', 'pmc']],
  'the-labyrinth': [['The Way Up', 'pmc'], ["Ariadne's Path", 'pmc']],
};
/** Bosses of each map with their spawn chance (0..1), the highest of their spawn groups. */
export const BOSSES = {
  'factory': [['Tagilla', 0.5]],
  'customs': [['Reshala', 0.75], ['Knight', 0.3], ['Partisan', 0.2], ['Cultist Priest', 0.25]],
  'woods': [['Shturman', 0.75], ['Knight', 0.25], ['Partisan', 0.2], ['Cultist Priest', 0.3]],
  'lighthouse': [['Zryachiy', 1], ['Knight', 0.3], ['Partisan', 0.2], ['Rogue', 0.8]],
  'shoreline': [['Sanitar', 0.75], ['Knight', 0.3], ['Partisan', 0.2], ['Cultist Priest', 0.25], ['AF', 1]],
  'reserve': [['Glukhar', 0.75], ['Raider', 0.4]],
  'interchange': [['Killa', 0.75], ['Tagilla', 0.5]],
  'streets-of-tarkov': [['Kaban', 0.75], ['Kollontay', 0.75]],
  'night-factory': [['Tagilla', 0.75], ['Cultist Priest', 0.12]],
  'the-lab': [['Raider', 0.6]],
  'ground-zero-21': [['Cultist Priest', 0.02]],
  'the-labyrinth': [['Shadow of Tagilla', 1]],
  'terminal': [['Black Div.', 1], ['AF', 1], ['Tagilla', 1]],
};
