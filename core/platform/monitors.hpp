#pragma once

#include "platform/screen_rect.hpp"

#include <vector>

namespace nox::platform {

struct Monitor {
    ScreenRect bounds; // physical pixels
    double scale = 1.0;
    bool primary = false;
};

// The monitors of the desktop. Main thread only (the toolkit's display).
std::vector<Monitor> monitors();

} // namespace nox::platform
