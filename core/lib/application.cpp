/*
 * Builds and runs the desktop application. The constructor registers the commands that need no
 * setup, and run performs setup, opens the main window, passes later launches to the shell and
 * runs the shell's loop. Setup follows a fixed order: hotkeys, data folder, state database with
 * its storage commands, shell, overlay with its commands, game watchers, then the hidden overlay
 * window. A failing step ends start-up with its error text, and the later steps do not run.
 */
#include "lib/application.hpp"

#include "game/game_location.hpp"
#include "lib/account_commands.hpp"
#include "lib/app_identity.hpp"
#include "lib/deep_links.hpp"
#include "lib/diagnostics_commands.hpp"
#include "lib/game_commands.hpp"
#include "lib/ocr_commands.hpp"
#include "lib/overlay_commands.hpp"
#include "lib/storage_commands.hpp"
#include "lib/window_config.hpp"
#include "ocr/model_folder.hpp"
#include "platform/known_folders.hpp"
#include "platform/process_memory.hpp"

#include <cstdlib>
#include <iostream>
#include <system_error>

namespace nox {

namespace fs = std::filesystem;

// Fails with the roaming folder's own error when that folder cannot be found; nothing is created
// here.
std::expected<fs::path, std::string> application_data_folder() {
    auto roaming = platform::roaming_data_folder();
    if (!roaming)
        return roaming;
    return *roaming / app::identifier;
}

Application::Application(std::vector<std::string> arguments, platform::SingleInstance& instance)
    : arguments_(std::move(arguments)), instance_(instance),
      ocr_(ocr::shipped_model_folder().value_or(std::filesystem::path())),
      diagnostics_(application_data_folder) {
    define_diagnostics_commands(router_, diagnostics_);
    // Before setup builds the shell, shell_ is null, so this check reports that no main window
    // exists.
    define_game_commands(router_, application_data_folder, captures_, [this] {
        return shell_ && shell_->find_window(app::main_label) != nullptr;
    });
    define_ocr_commands(router_, ocr_, capture_folder);
    define_account_commands(router_);
}

std::expected<bool, std::string> Application::run() {
    if (auto ready = setup(); !ready)
        return std::unexpected(ready.error());
    shell_->open_window(main_window_options());
    // Later launches reach this instance through the single-instance channel, and their arguments
    // are handed to the shell.
    instance_.listen([this](std::vector<std::string> later_arguments) {
        shell_->handle_second_launch(later_arguments);
    });
    return shell_->run();
}

std::expected<void, std::string> Application::setup() {
    // Hotkeys are installed first; their handler ignores presses until both shell_ and overlay_
    // are set further down.
    install_default_hotkeys();
    const auto data_folder = prepare_data_folder();
    if (!data_folder)
        return std::unexpected(data_folder.error());
    if (auto opened = open_state_database(*data_folder); !opened)
        return opened;

    const auto cache = platform::local_cache_folder();
    Shell::Settings settings;
    settings.web_data_folder = *data_folder / "webview";
    // Falls back to a cache folder inside the data folder when no local cache folder is known.
    settings.web_cache_folder =
        cache ? *cache / app::identifier / "webview" : *data_folder / "cache";
    settings.startup_urls = deep_link_urls(arguments_);
    // WebKitWebDriver sets this when it starts the program for a test session.
    settings.automation = std::getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
    // Without a program folder, neither the web extensions folder nor the capture folder is set.
    if (const auto program = platform::program_folder(); program) {
        settings.web_extensions_folder = *program / "web-extensions";
        settings.capture_folder = capture_folder().value_or(fs::path());
    }
    // The overlay and its commands need the shell, so they are built after it.
    shell_ = std::make_unique<Shell>(std::move(settings), router_);
    overlay_ = std::make_unique<OverlayWindow>(*shell_, diagnostics_, captures_, capture_folder);
    define_overlay_commands(router_, *overlay_, *shell_);

    // The watchers start only after the shell exists because they send events through it.
    if (auto started = start_game_watchers(*data_folder); !started)
        return started;
    create_overlay_window();
    return {};
}

void Application::install_default_hotkeys() {
    // Presses reach the handler from the main loop, once the shell and the overlay exist.
    hotkeys_ = std::make_unique<overlay::HotkeyRegistry>([this](std::string_view action) {
        if (shell_ && overlay_)
            perform_hotkey_action(action, *overlay_, *shell_, diagnostics_);
    });
    define_hotkey_commands(router_, *hotkeys_);
    overlay::register_default_hotkeys(*hotkeys_, std::cerr);
}

std::expected<fs::path, std::string> Application::prepare_data_folder() {
    auto folder = application_data_folder();
    if (!folder)
        return folder;
    std::error_code error;
    // create_directories does not fail when the folder already exists, so repeated start-ups reuse
    // it.
    fs::create_directories(*folder, error);
    if (error)
        return std::unexpected("cannot create " + folder->string() + ": " + error.message());
    return folder;
}

std::expected<void, std::string> Application::open_state_database(const fs::path& data_folder) {
    // Steps 3 to 5 of the setup step: legacy copy, open and schema, then the commands.
    if (database_)
        return {};
    auto database = persistence::open_state_database(data_folder);
    if (!database)
        return std::unexpected(std::move(database.error()));
    database_ = std::move(*database);
    define_storage_commands(router_, *database_);
    return {};
}

std::expected<void, std::string> Application::start_game_watchers(const fs::path& data_folder) {
    // A thread that cannot be started ends start-up like any other setup failure.
    try {
        process_watch_ = std::make_unique<game::GameProcessWatch>(*shell_, diagnostics_);
        log_watcher_ = std::make_unique<game::GameLogWatcher>(
            game::GameLogWatcher::Options{data_folder / game::configured_directory_file_name},
            *shell_, diagnostics_);
    } catch (const std::system_error& error) {
        return std::unexpected(std::string("cannot start the game watchers: ") + error.what());
    }
    return {};
}

void Application::create_overlay_window() {
    overlay_->create_hidden();
}

} // namespace nox
