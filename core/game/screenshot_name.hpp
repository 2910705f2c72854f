#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace nox::game {

// The world position the game writes into a screenshot's name: the first "_"-separated piece
// made of three numbers "x, y, z", each finite and within the world's extent.
std::optional<std::array<double, 3>> world_position_in_name(std::string_view stem);

} // namespace nox::game
