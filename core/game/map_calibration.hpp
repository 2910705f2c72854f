#pragma once

#include <array>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nox::game {

struct MapLayer {
    std::string name;
    std::vector<std::pair<double, double>> height_ranges; // both ends inclusive
};

struct MapCalibration {
    std::string normalized_name;
    std::vector<std::string> aliases;
    std::array<std::array<double, 2>, 2> bounds; // two opposite picture corners, world [x, z]
    double coordinate_rotation = 0;              // degrees, world axes to picture axes
    std::vector<MapLayer> layers;
};

struct MapPoint {
    double x_percent;
    double y_percent;
};

// The dataset compiled into the core (JSON text).
std::string_view map_calibration_dataset();

std::expected<std::vector<MapCalibration>, std::string>
parse_map_calibrations(std::string_view dataset);

// ASCII letters and digits only, letters lower-cased: "Factory 4 Day" → "factory4day".
std::string map_key(std::string_view name);

// The calibration a map name asks for, through the key aliases and each map's own aliases.
const MapCalibration* find_calibration(std::span<const MapCalibration> maps,
                                       std::string_view requested);

// World (x, z) on the map picture, in percent; y points down. Not clamped.
MapPoint project(const MapCalibration& map, double x, double z);

// The first layer with a height range holding `height`; none means the ground floor.
std::optional<std::string> layer_at(const MapCalibration& map, double height);

} // namespace nox::game
