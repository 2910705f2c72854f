#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace nox::game {

// The PNG file of an 8-bit RGBA picture (rows top to bottom, no padding), compressed for speed:
// no row filter, the fastest deflate level.
std::expected<std::string, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                                   std::span<const std::uint8_t> rgba);

} // namespace nox::game
