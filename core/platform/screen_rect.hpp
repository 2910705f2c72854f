#pragma once

#include <cstdint>

namespace nox::platform {

// A rectangle of the virtual desktop in physical pixels.
struct ScreenRect {
    int x = 0;
    int y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    bool operator==(const ScreenRect&) const = default;
};

} // namespace nox::platform
