#pragma once

#include "support/json_text.hpp"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace nox::game {

// The game's screenshot folder, <documents folder>/Escape from Tarkov/Screenshots, or
// "screenshots_path_unavailable". Both the newest-screenshot lookup and the asset scheme's
// scope use it, so that a screenshot found can also be shown. Under Wine the game's
// "Documents" is the desktop's documents folder.
std::expected<std::filesystem::path, std::string> default_screenshots_folder();

// The image file (png, jpg, jpeg, bmp) of `folder` written last; on equal times the one listed
// later. Errors: "screenshots_path_unavailable", "screenshots_folder_unavailable",
// "screenshot_not_found".
std::expected<std::filesystem::path, std::string>
newest_screenshot(const std::optional<std::string>& folder);

// The player's position from the newest screenshot: from the position file beside it when
// there is one, else from the world position in its name projected onto the map's calibration.
// Always a scan result; failures have status "unavailable" and a reason code.
json::object scan_latest_screenshot(const std::optional<std::string>& folder,
                                    const std::optional<std::string>& map,
                                    std::string_view dataset);

} // namespace nox::game
