#pragma once

#include "platform/screen_rect.hpp"

#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace nox::platform {

struct TopLevelWindow {
    std::string title;
    std::optional<std::string> program; // executable name of the owning process, when known
    ScreenRect bounds;
};

// The visible top-level windows, topmost first.
std::expected<std::vector<TopLevelWindow>, std::string> top_level_windows();

} // namespace nox::platform
