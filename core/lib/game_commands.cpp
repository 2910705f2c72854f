/*
 * Gives bodies to the game-location, screenshot and screen-capture commands of the table. The
 * game-log commands resolve a configuration file in the data folder on every call and pass any
 * folder error on as the reply. The two screenshot commands work from the newest screenshot, and
 * the capture commands use the shared capture session and a folder under the local cache. By the
 * table, the first four run on the pool and the last two on the main loop.
 */
#include "lib/game_commands.hpp"

#include "game/game_location.hpp"
#include "game/map_calibration.hpp"
#include "game/screen_capture.hpp"
#include "game/screenshot_position.hpp"
#include "lib/app_identity.hpp"
#include "platform/known_folders.hpp"

#include <memory>
#include <mutex>

namespace nox {

namespace fs = std::filesystem;

// Resolves to the local cache folder, then app::identifier, then "overlay"; a cache lookup failure
// is returned unchanged as the error.
std::expected<fs::path, std::string> capture_folder() {
    auto cache = platform::local_cache_folder();
    if (!cache)
        return cache;
    return *cache / app::identifier / "overlay";
}

void define_game_commands(CommandRouter& router, FolderResolver data_folder,
                          game::CaptureSession& captures,
                          std::function<bool()> main_window_exists) {
    // Calls data_folder on each use rather than once at definition, so a folder that cannot be
    // found fails only the call that needs it.
    const auto config_file = [data_folder]() -> std::expected<fs::path, std::string> {
        auto folder = data_folder();
        if (!folder)
            return folder;
        return *folder / game::configured_directory_file_name;
    };

    router.define("desktop_game_log_status", params<>(), [config_file]() -> CommandResult {
        const auto file = config_file();
        if (!file)
            return std::unexpected(file.error());
        return game::game_log_status(*file);
    });

    // Pool threads: two choices at once must not write the same partial file.
    auto setting = std::make_shared<std::mutex>();
    router.define(
        "desktop_set_game_log_directory", params<std::optional<std::string>>("directory"),
        [config_file, setting](const std::optional<std::string>& directory) -> CommandResult {
            const auto file = config_file();
            if (!file)
                return std::unexpected(file.error());
            // The lock is taken only after the file path is resolved and is held through the
            // write; every copy of the body shares the one mutex through the shared pointer.
            std::lock_guard lock(*setting);
            // An absent or null directory is passed on as an empty optional.
            if (auto set = game::set_configured_directory(*file, directory); !set)
                return std::unexpected(set.error());
            return nullptr;
        });

    router.define("desktop_capture_latest_screenshot", params<std::optional<std::string>>("folder"),
                  [](const std::optional<std::string>& folder) -> CommandResult {
                      const auto newest = game::newest_screenshot(folder);
                      if (!newest)
                          return std::unexpected(newest.error());
                      return json::value(game::path_text(*newest));
                  });

    router.define("squad_scan_latest_screenshot",
                  params<std::optional<std::string>, std::optional<std::string>>("folder", "map"),
                  [](const std::optional<std::string>& folder,
                     const std::optional<std::string>& map) -> CommandResult {
                      // The scan's result, error included, is answered as it is, with the dataset
                      // from map_calibration_dataset.
                      return game::scan_latest_screenshot(folder, map,
                                                          game::map_calibration_dataset());
                  });

    // Capture commands run on the main loop only, like the overlay's scans that share it.
    router.define("desktop_capture_stash_frame", params<std::uint32_t>("slot"),
                  [&captures](std::uint32_t slot) -> CommandResult {
                      // captures is held by reference, so the session must outlive the router's
                      // use of this body.
                      const auto folder = capture_folder();
                      if (!folder)
                          return std::unexpected(folder.error());
                      const auto frame = captures.capture_stash_frame(*folder, slot);
                      if (!frame)
                          return std::unexpected(frame.error());
                      return game::to_json(*frame);
                  });

    router.define("desktop_screen_cursor_position", params<>(),
                  [main_window_exists = std::move(main_window_exists)]() -> CommandResult {
                      // When no main window exists, the call fails with the fixed text
                      // "main_window_not_found" before the cursor is read.
                      if (!main_window_exists())
                          return std::unexpected("main_window_not_found");
                      const auto cursor = game::cursor_on_capture_monitor();
                      if (!cursor)
                          return std::unexpected(cursor.error());
                      // The cursor pair becomes {"x": first, "y": second}.
                      return json::object{{"x", cursor->first}, {"y", cursor->second}};
                  });
}

} // namespace nox
