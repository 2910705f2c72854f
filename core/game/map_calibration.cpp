/*
 * Reads map calibrations from a JSON dataset, then finds the calibration for a map name, places a
 * world point on the map image, and gives the layer for a height. Parsing is all-or-nothing: a
 * single malformed map rejects the whole dataset. Name lookup passes through a fixed alias table
 * and then map_key on both sides, so case, spaces and punctuation never decide a match.
 */
#include "game/map_calibration.hpp"

#include "support/ascii.hpp"
#include "support/json_text.hpp"

#include <algorithm>
#include <cmath>

namespace nox::game {

namespace {

// π/180.
constexpr double degrees_to_radians = 0.017453292519943295;

// Accepts every JSON number kind, so an integer rotation reads the same as a double; strings and
// other values give nothing.
std::optional<double> number(const json::value& value) {
    if (value.is_double())
        return value.get_double();
    if (value.is_int64())
        return static_cast<double>(value.get_int64());
    if (value.is_uint64())
        return static_cast<double>(value.get_uint64());
    return std::nullopt;
}

// Needs exactly two numeric elements: [10, -3.5] gives (10, -3.5), while three elements or a
// string element fail.
std::optional<std::pair<double, double>> number_pair(const json::value& value) {
    const auto* pair = value.if_array();
    if (!pair || pair->size() != 2)
        return std::nullopt;
    const auto first = number((*pair)[0]), second = number((*pair)[1]);
    if (!first || !second)
        return std::nullopt;
    return std::pair{*first, *second};
}

std::optional<MapCalibration> parse_map(const json::value& value) {
    const auto* map = value.if_object();
    if (!map)
        return std::nullopt;
    MapCalibration out;
    const auto* name = map->if_contains("normalized_name");
    const auto* aliases = map->if_contains("aliases");
    const auto* bounds = map->if_contains("bounds");
    const auto* rotation = map->if_contains("coordinate_rotation");
    const auto* layers = map->if_contains("layers");
    // Every field is required and its type is checked first; rotation is tested through number(),
    // so the later dereference always has a value.
    if (!name || !name->is_string() || !aliases || !aliases->is_array() || !bounds ||
        !bounds->is_array() || bounds->get_array().size() != 2 || !rotation || !number(*rotation) ||
        !layers || !layers->is_array())
        return std::nullopt;
    out.normalized_name = name->get_string();
    out.coordinate_rotation = *number(*rotation);
    // A single alias that is not a string rejects the whole map.
    for (const auto& alias : aliases->get_array()) {
        if (!alias.is_string())
            return std::nullopt;
        out.aliases.emplace_back(alias.get_string());
    }
    // bounds holds two corners, each of them a number pair.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto corner = number_pair(bounds->get_array()[i]);
        if (!corner)
            return std::nullopt;
        out.bounds[i] = {corner->first, corner->second};
    }
    // Layers keep dataset order, and layer_at depends on it because the first matching layer wins.
    for (const auto& layer_value : layers->get_array()) {
        const auto* layer = layer_value.if_object();
        const auto* layer_name = layer ? layer->if_contains("name") : nullptr;
        const auto* ranges = layer ? layer->if_contains("height_ranges") : nullptr;
        if (!layer_name || !layer_name->is_string() || !ranges || !ranges->is_array())
            return std::nullopt;
        MapLayer parsed{std::string(layer_name->get_string()), {}};
        for (const auto& range : ranges->get_array()) {
            const auto pair = number_pair(range);
            if (!pair)
                return std::nullopt;
            parsed.height_ranges.push_back(*pair);
        }
        out.layers.push_back(std::move(parsed));
    }
    return out;
}

// Names the game and players use for maps, by key.
std::string canonical_map_name(std::string_view trimmed) {
    // Entries are compared with the map_key of the input, so they are written lower-case with no
    // separators: "Sandbox_High" matches "sandboxhigh".
    static constexpr std::pair<std::string_view, std::string_view> aliases[] = {
        {"lab", "the-lab"},
        {"laboratory", "the-lab"},
        {"city", "streets-of-tarkov"},
        {"tarkovstreets", "streets-of-tarkov"},
        {"bigmap", "customs"},
        {"sandbox", "ground-zero"},
        {"sandboxhigh", "ground-zero"},
        {"groundzero", "ground-zero"},
        {"groundzero21", "ground-zero"},
        {"labyrinth", "the-labyrinth"},
        {"factoryday", "factory"},
        {"factorynight", "factory"},
        {"nightfactory", "factory"},
        {"factory4day", "factory"},
        {"factory4night", "factory"},
        {"rezervbase", "reserve"},
        {"shoppingmall", "interchange"},
    };
    const std::string key = map_key(trimmed);
    for (const auto& [alias, map] : aliases)
        if (key == alias)
            return std::string(map);
    // A name with no alias comes back as given, only trimmed.
    return std::string(trimmed);
}

} // namespace

std::expected<std::vector<MapCalibration>, std::string>
parse_map_calibrations(std::string_view dataset) {
    std::error_code error;
    const json::value document = json::parse(dataset, error);
    // A parse error, a root that is not an object, and a missing or non-array "maps" all give the
    // same message.
    const auto* root = error ? nullptr : document.if_object();
    const auto* maps = root ? root->if_contains("maps") : nullptr;
    if (!maps || !maps->is_array())
        return std::unexpected("map calibrations cannot be read");
    std::vector<MapCalibration> out;
    for (const auto& value : maps->get_array()) {
        auto map = parse_map(value);
        if (!map)
            return std::unexpected("map calibration cannot be read");
        out.push_back(std::move(*map));
    }
    return out;
}

// Removes every character that is not an ASCII letter or digit, then lower-cases the rest:
// "Factory4_Night" gives "factory4night".
std::string map_key(std::string_view name) {
    std::string key;
    for (const char c : name)
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            key += c;
    return ascii_lower(key);
}

const MapCalibration* find_calibration(std::span<const MapCalibration> maps,
                                       std::string_view requested) {
    // "Big Map" is keyed to "bigmap", the table turns it into "customs", and that name is keyed
    // again for the comparison.
    const std::string key = map_key(canonical_map_name(trim_ascii_space(requested)));
    // The first calibration in dataset order whose name or any alias has the same key is returned.
    for (const auto& map : maps) {
        if (map_key(map.normalized_name) == key)
            return &map;
        for (const auto& alias : map.aliases)
            if (map_key(alias) == key)
                return &map;
    }
    return nullptr;
}

// Rotates both bound corners and the point by coordinate_rotation degrees, then gives the point as
// a percentage of the rotated box. x is measured from the left edge and y downward from the top.
// With rotation 0 and bounds (0,0),(100,200), the point (25,50) gives (25, 75). Points outside the
// bounds fall below 0 or above 100.
MapPoint project(const MapCalibration& map, double x, double z) {
    const double r = map.coordinate_rotation * degrees_to_radians;
    const double c = std::cos(r), s = std::sin(r);
    const auto rotate = [&](double a, double b) {
        return std::pair{c * a - s * b, b * c + a * s};
    };
    const auto [ax, ay] = rotate(map.bounds[0][0], map.bounds[0][1]);
    const auto [bx, by] = rotate(map.bounds[1][0], map.bounds[1][1]);
    const auto [rx, ry] = rotate(x, z);
    // Taking min and max means it does not matter which corner comes first in bounds.
    const double min_x = std::min(ax, bx), max_x = std::max(ax, bx);
    const double min_y = std::min(ay, by), max_y = std::max(ay, by);
    return {(rx - min_x) / (max_x - min_x) * 100, (max_y - ry) / (max_y - min_y) * 100};
}

std::optional<std::string> layer_at(const MapCalibration& map, double height) {
    // Ranges include both ends, and the first layer in dataset order with a matching range wins,
    // so where ranges overlap the earlier layer is chosen.
    for (const auto& layer : map.layers)
        for (const auto& [low, high] : layer.height_ranges)
            if (low <= height && height <= high)
                return layer.name;
    return std::nullopt;
}

} // namespace nox::game
