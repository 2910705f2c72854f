#pragma once

#include "platform/screen_rect.hpp"

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace nox::platform {

// 8-bit RGBA, rows top to bottom, no padding.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;
};

// What the screen shows in `area`, as it is now; fully opaque.
std::expected<RgbaImage, std::string> copy_screen(const ScreenRect& area);

// The mouse pointer on the virtual desktop, physical pixels.
std::expected<std::pair<int, int>, std::string> cursor_position();

} // namespace nox::platform
