#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace nox::service {

// A generated item picture: distinct shapes and colours per seed on the dark background of
// the game's cells, 64 pixels per inventory cell.
struct IconPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

constexpr int icon_cell_pixels = 64;

// Without a seed: the placeholder picture for items without an icon.
IconPixels render_icon(std::optional<std::uint64_t> seed, int cells_wide, int cells_high);

// The picture as a PNG file.
std::string encode_png(const IconPixels& icon);

} // namespace nox::service
