#pragma once

#include "game/screen_capture.hpp"
#include "lib/command_router.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

namespace nox {

using FolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

// The folder that holds captured frames: the local cache folder, the identifier, "overlay".
std::expected<std::filesystem::path, std::string> capture_folder();

// The game-integration commands: log folder status and choice, the newest screenshot and the
// position in it, stash frames and the cursor over the capture monitor.
// `captures` is shared with the overlay's scans.
void define_game_commands(CommandRouter& router, FolderResolver data_folder,
                          game::CaptureSession& captures, std::function<bool()> main_window_exists);

} // namespace nox
