#pragma once

#include "diagnostics/diagnostics_log.hpp"
#include "game/log_watcher.hpp"
#include "game/process_watch.hpp"
#include "lib/command_router.hpp"
#include "lib/overlay_window.hpp"
#include "lib/shell.hpp"
#include "ocr/ocr_service.hpp"
#include "overlay/hotkeys.hpp"
#include "persistence/database.hpp"
#include "platform/single_instance.hpp"
#include "support/task_pool.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace nox {

// The running application: the shell, the command router with every owner's commands, and
// the setup step that prepares the data folder, the database, the game watchers and the
// overlay before the main window opens.
class Application {
  public:
    Application(std::vector<std::string> arguments, platform::SingleInstance& instance);

    // Runs until the application ends; true when the page asked for a restart.
    std::expected<bool, std::string> run();

  private:
    std::expected<void, std::string> setup();
    void install_default_hotkeys();
    std::expected<std::filesystem::path, std::string> prepare_data_folder();
    std::expected<void, std::string> open_state_database(const std::filesystem::path& data_folder);
    std::expected<void, std::string> start_game_watchers(const std::filesystem::path& data_folder);
    void create_overlay_window();

    std::vector<std::string> arguments_;
    platform::SingleInstance& instance_;
    TaskPool pool_;
    // The database handle and the screen captures; declared before the router whose commands
    // use them.
    std::unique_ptr<persistence::Database> database_;
    game::CaptureSession captures_;
    // The text-recognition engine's worker; the engine itself is loaded on first use.
    ocr::OcrService ocr_;
    CommandRouter router_{pool_};
    DiagnosticsLog diagnostics_;
    std::unique_ptr<Shell> shell_;
    // After the shell, which they use.
    std::unique_ptr<OverlayWindow> overlay_;
    std::unique_ptr<overlay::HotkeyRegistry> hotkeys_;
    // After the shell: their threads stop before the shell they send events through goes away.
    std::unique_ptr<game::GameProcessWatch> process_watch_;
    std::unique_ptr<game::GameLogWatcher> log_watcher_;
};

// The application's data folder: the roaming data folder joined with the identifier.
std::expected<std::filesystem::path, std::string> application_data_folder();

} // namespace nox
