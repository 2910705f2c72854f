/*
 * Holds the map calibration dataset as one JSON text compiled into the program, which
 * map_calibration_dataset returns for parse_map_calibrations to read. Each map entry carries a
 * normalized name, aliases, two world corners, a four-number transform, a rotation in degrees and
 * a list of named layers with height ranges. MapCalibration as declared has no member for the
 * transform, author, author_url or bounds_note keys, and the top-level schema_version,
 * generated_at and source keys have no struct of their own. The returned view points at a string
 * literal, so it stays valid for the whole run.
 */
#include "game/map_calibration.hpp"

namespace nox::game {

// The calibration of each map picture: two world corners (x, z), the rotation from world to
// picture axes, and the height ranges of the floors above and below the ground floor.
// Icebreaker: the source repeats factory's bounds for it; its bounds here are the world corners
// of the 256-pixel tile square at zoom 0 through its own transform (see bounds_note).
std::string_view map_calibration_dataset() {
    // The raw-string delimiter lets the JSON hold the sequence )" without ending the literal.
    // Icebreaker's bounds solve its transform at the 0 and 256 pixel edges: 125 − 2.0·x gives x =
    // 62.5 and −65.5, and 3.5·z + 91 gives z = −26 and 165 / 3.5 ≈ 47.142857. Where layers share
    // an end, their order decides: with both ends inclusive, height 15 on streets-of-tarkov lies
    // in 2nd and 3rd Floor, and layer_at's first-match rule gives 2nd Floor. An empty layers list,
    // as on woods, leaves every height on the ground floor. map_key turns "ground-zero-21" into
    // "groundzero21".
    return R"dataset({"schema_version": 1,
 "generated_at": "2026-12-14T00:00:00Z",
 "source": "community map website calibration data (maps.json, MIT licence): bounds, transform, rotation, layer heights of each interactive map",
 "maps": [
  {"normalized_name": "streets-of-tarkov", "aliases": ["streets-of-tarkov"],
   "bounds": [[323, -295], [-280, 532]], "transform": [0.38, 0, 0.38, 0], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": [
    {"name": "2nd Floor", "height_ranges": [[10, 15]]},
    {"name": "3rd Floor", "height_ranges": [[15, 20]]},
    {"name": "4th Floor", "height_ranges": [[20, 25]]},
    {"name": "5th Floor", "height_ranges": [[25, 10000]]},
    {"name": "Underground", "height_ranges": [[-10000, -6]]}]},
  {"normalized_name": "ground-zero", "aliases": ["ground-zero", "ground-zero-21"],
   "bounds": [[249, -124], [-99, 364]], "transform": [0.524, 167.3, 0.524, 65.1], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": [
    {"name": "2nd Floor", "height_ranges": [[28, 32.3], [26, 31]]},
    {"name": "3rd Floor", "height_ranges": [[32.3, 1000]]},
    {"name": "Garage", "height_ranges": [[-1000, 21]]}]},
  {"normalized_name": "customs", "aliases": ["customs"],
   "bounds": [[698, -307], [-372, 237]], "transform": [0.239, 168.65, 0.239, 136.35], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": [
    {"name": "2nd Floor", "height_ranges": [[2.7, 6.5], [5.7, 1000], [14, 15], [3.9, 7.6], [4.4, 6.5], [4.6, 7.9]]},
    {"name": "3rd Floor", "height_ranges": [[5.7, 1000], [7.7, 11.3], [6.7, 11.6], [8.0, 11.1]]},
    {"name": "4th Floor", "height_ranges": [[11.2, 54.7]]},
    {"name": "Underground", "height_ranges": [[-1000, 0.5]]}]},
  {"normalized_name": "factory", "aliases": ["factory", "night-factory"],
   "bounds": [[77, -64.5], [-65.5, 67.4]], "transform": [1.629, 119.9, 1.629, 139.3], "coordinate_rotation": 90,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": [
    {"name": "2nd Floor", "height_ranges": [[3, 6]]},
    {"name": "3rd Floor", "height_ranges": [[6, 10000]]},
    {"name": "Tunnels", "height_ranges": [[-10000, -1]]}]},
  {"normalized_name": "icebreaker", "aliases": ["icebreaker"],
   "bounds": [[62.5, -26], [-65.5, 47.142857142857146]], "transform": [2.0, 125.0, 3.5, 91.0], "coordinate_rotation": 180,
   "author": "TarkovBOT.eu", "author_url": "https://tarkovbot.eu/",
   "bounds_note": "derived from transform: world corners of the 256-pixel zoom-0 tile square; the source's bounds repeat factory's",
   "layers": [
    {"name": "Infirmary", "height_ranges": [[18.92, 19.56]]},
    {"name": "Helipad", "height_ranges": [[19.57, 22.1]]},
    {"name": "Gym/Canteen", "height_ranges": [[22.2, 25.2]]},
    {"name": "Accommodation (lower)", "height_ranges": [[25.3, 28.2]]},
    {"name": "Accommodation (mid)", "height_ranges": [[28.3, 31.3]]},
    {"name": "Accommodation (upper)", "height_ranges": [[31.4, 34.4]]},
    {"name": "Officers' Deck", "height_ranges": [[34.5, 37.5]]},
    {"name": "Stairs (blocked)", "height_ranges": [[37.6, 40.6]]},
    {"name": "Bridge", "height_ranges": [[40.7, 43.7]]},
    {"name": "Bridge Roof", "height_ranges": [[43.8, 10000]]},
    {"name": "Control Room", "height_ranges": [[-10000, 3.5]]},
    {"name": "Engine Room", "height_ranges": [[3.6, 5.6]]},
    {"name": "Engine Room (upper)", "height_ranges": [[5.7, 8.7]]},
    {"name": "Fuel Pumps (lower)", "height_ranges": [[8.8, 11.8]]},
    {"name": "Fuel Pumps", "height_ranges": [[11.9, 14.9]]},
    {"name": "Storage/Security", "height_ranges": [[15, 18.93]]}]},
  {"normalized_name": "interchange", "aliases": ["interchange"],
   "bounds": [[598, -442], [-433, 426]], "transform": [0.265, 150.6, 0.265, 134.6], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": [
    {"name": "2nd Floor", "height_ranges": [[25, 34]]},
    {"name": "3rd Floor", "height_ranges": [[34, 1000]]}]},
  {"normalized_name": "the-lab", "aliases": ["the-lab", "the-lab-dark"],
   "bounds": [[-80, -477], [-287, -193]], "transform": [0.575, 281.2, 0.575, 193.7], "coordinate_rotation": 270,
   "author": "Tarkov.dev", "author_url": "https://tarkov.dev",
   "layers": [
    {"name": "Second Level", "height_ranges": [[3, 10000]]},
    {"name": "Technical", "height_ranges": [[-10000, -0.9]]}]},
  {"normalized_name": "the-labyrinth", "aliases": ["the-labyrinth"],
   "bounds": [[-52, -37], [53, 76]], "transform": [2.115, 85.5, 2.115, 128.0], "coordinate_rotation": 270,
   "author": "Tarkov.dev", "author_url": "https://tarkov.dev",
   "layers": []},
  {"normalized_name": "lighthouse", "aliases": ["lighthouse"],
   "bounds": [[515, -998], [-545, 725]], "transform": [0.2, 0, 0.2, 0], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": []},
  {"normalized_name": "reserve", "aliases": ["reserve"],
   "bounds": [[289, -293], [-303, 244]], "transform": [0.395, 122.0, 0.395, 137.65], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": [
    {"name": "2nd Floor", "height_ranges": [[22.1, 25.7], [-3.5, -0.64], [-3.5, -0.64], [-3.9, -0.6], [-4.3, -2.2], [-3.8, -1.1], [-1.9, 11.3], [1, 8], [-4.1, -1.2]]},
    {"name": "3rd Floor", "height_ranges": [[25.7, 29.3], [-0.64, 2.23], [-0.64, 2.23], [-0.6, 10], [-2.2, 2.14], [-1.1, 1.6]]},
    {"name": "4th Floor", "height_ranges": [[29.3, 36], [2.23, 5], [2.15, 6.6], [1.6, 4.7]]},
    {"name": "5th Floor", "height_ranges": [[5, 9.5]]},
    {"name": "Bunkers", "height_ranges": [[-10000, -7.27], [-10000, -12], [-10000, 18], [-7.27, -3.2], [-11, -4.6]]}]},
  {"normalized_name": "shoreline", "aliases": ["shoreline"],
   "bounds": [[504, -415], [-1056, 618]], "transform": [0.16, 83.2, 0.16, 111.1], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": [
    {"name": "2nd Floor", "height_ranges": [[-1, 2]]},
    {"name": "3rd Floor", "height_ranges": [[2, 1000]]},
    {"name": "Underground", "height_ranges": [[-1000, -5]]}]},
  {"normalized_name": "terminal", "aliases": ["terminal"],
   "bounds": [[463, -580], [-433, 475]], "transform": [0.2, 0, 0.2, 0], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": []},
  {"normalized_name": "woods", "aliases": ["woods"],
   "bounds": [[646, -914], [-761, 442]], "transform": [0.1855, 112.95, 0.1855, 167.85], "coordinate_rotation": 180,
   "author": "Shebuka", "author_url": "https://github.com/the-hideout/tarkov-dev-svg-maps/",
   "layers": []}
 ]}
)dataset";
}

} // namespace nox::game
