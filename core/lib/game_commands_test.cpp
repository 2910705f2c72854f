/*
 * Drives the game commands through a real CommandRouter and checks their JSON answers or error
 * texts. The fixture points the Wine prefix, cache, home and config variables into a fresh
 * temporary root before the commands are defined, so folder lookups never reach the real user's
 * files. Each call goes through the router and spins the GLib main loop until the answer arrives.
 * Table tests turn every result into text with describe, so values and errors compare the same
 * way. The last test needs an X display and is skipped without one.
 */
#include "game/test_support.hpp"
#include "lib/game_commands.hpp"
#include "lib/scheme_response.hpp"
#include "platform/monitors.hpp"

#include <X11/Xlib.h>
#include <cstdlib>
#include <fmt/format.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>
#include <map>

namespace nox {
namespace {

namespace fs = std::filesystem;
using game::testing::write_file;

// Sets environment variables for one test and puts the old values back afterwards.
class ScopedEnvironment {
  public:
    // Copying is deleted so that only one object restores a given set of variables, and it does so
    // once.
    ScopedEnvironment() = default;
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;
    ~ScopedEnvironment() {
        // An entry holding nullopt means the variable did not exist before, so it is removed
        // instead of being set to an empty value.
        for (const auto& [name, old] : saved_)
            if (old)
                ::setenv(name.c_str(), old->c_str(), 1);
            else
                ::unsetenv(name.c_str());
    }

    void set(const std::string& name, const std::optional<std::string>& value) {
        // Only the first change to a name records the old value. A later set of the same name in
        // one test, as the documents-folder cases do, must not overwrite the pre-test value with a
        // value the test itself set.
        if (!saved_.contains(name)) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
        }
        if (value)
            ::setenv(name.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name.c_str());
    }

  private:
    // Maps each variable name to its value before the test, or nullopt if it was unset.
    std::map<std::string, std::optional<std::string>> saved_;
};

// A result as text, so a table can hold values and errors alike.
std::string describe(const CommandResult& result) {
    return result ? json::serialize(*result) : "error: " + result.error();
}

// The game commands on a router, with the data, cache, home folders and the Wine prefix in a
// temporary folder.
class GameCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Every location the commands may search lies under the temporary root. The documents
        // variable and USERPROFILE are unset so that a value from the real session cannot decide
        // which documents folder is used.
        environment_.set("WINEPREFIX", (root() / "prefix").string());
        environment_.set("XDG_CACHE_HOME", (root() / "cache").string());
        environment_.set("HOME", (root() / "home").string());
        environment_.set("XDG_CONFIG_HOME", (root() / "config").string());
        environment_.set("XDG_DOCUMENTS_DIR", std::nullopt);
        environment_.set("USERPROFILE", std::nullopt);
        // The resolver below always hands out this folder, so it must exist before the first
        // command writes its settings.
        fs::create_directories(data_folder());
        define_game_commands(
            router_, [this] { return std::expected<fs::path, std::string>(data_folder()); },
            captures_, [this] { return main_window_exists_; });
    }

    // Commands may reply on the spot or later from the main loop. The loop runs one iteration at a
    // time until the callback has stored a result, so a command that never replies makes the test
    // hang rather than fail.
    CommandResult call(std::string_view name, json::object args = {}) {
        std::optional<CommandResult> result;
        router_.dispatch(name, std::move(args), [&](CommandResult r) { result = std::move(r); });
        // Commands that touch the disk answer later, from the main loop.
        while (!result)
            g_main_context_iteration(nullptr, TRUE);
        return std::move(*result);
    }

    const fs::path& root() const { return folder_.path(); }
    fs::path data_folder() const { return root() / "data"; }
    // Must match where the code under test places frames: the cache folder, then the identifier,
    // then "overlay", as the header describes.
    fs::path capture_folder() const { return root() / "cache" / "com.nox.raidmate" / "overlay"; }

    // A Wine prefix whose registry places the game at C:\EFT.
    fs::path install_game() {
        const fs::path prefix = root() / "prefix";
        // The "c:" link in dosdevices lets the drive letter in the registry value, C:\EFT, resolve
        // to drive_c/EFT inside the prefix.
        fs::create_directories(prefix / "drive_c" / "EFT" / "Logs");
        fs::create_directories(prefix / "dosdevices");
        fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
        // Each backslash is doubled once for C++ and once more for the registry file format, so
        // the file holds the key path and "C:\\EFT" in Wine's escaped form.
        write_file(prefix / "system.reg",
                   "WINE REGISTRY Version 2\n\n"
                   "[Software\\\\Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\"
                   "EscapeFromTarkov] 1700000000\n\"InstallLocation\"=\"C:\\\\EFT\"\n");
        // Canonical, because the status command reports directories with symlinks such as
        // dosdevices/c: resolved.
        return fs::canonical(prefix / "drive_c" / "EFT" / "Logs");
    }

    // Declared first so it is destroyed last, after the router, pool and environment are gone. The
    // router is declared after the pool because it holds a reference to it.
    game::testing::TestFolder folder_;
    ScopedEnvironment environment_;
    game::CaptureSession captures_;
    TaskPool pool_{1};
    CommandRouter router_{pool_};
    bool main_window_exists_ = false;
};

// Every input that should be refused, with the exact error or "unavailable" answer. At the end it
// checks that none of the refusals wrote a setting or a frame.
TEST_F(GameCommandsTest, ArgumentsAndErrors) {
    const fs::path empty = root() / "empty";
    fs::create_directories(empty);
    write_file(root() / "plain-file", "x");
    const auto text = [](const fs::path& path) {
        return json::value(path.string());
    };
    // A NUL would cut the path short: "<folder>\0garbage" must not mean <folder>.
    const auto cut = [](const fs::path& path) {
        // The prefix before the NUL names a folder that really exists and holds shot.png. A match
        // here would show that the path had been cut at the NUL.
        return json::value(path.string() + std::string(1, '\0') + "garbage");
    };
    const fs::path shots = root() / "shots";
    write_file(shots / "shot.png", "png");
    const struct {
        std::string_view command;
        json::object args;
        // Either the serialized JSON value or "error: " followed by the error text, in the form
        // describe produces.
        std::string expected;
    } cases[] = {
        {"desktop_game_log_status",
         {},
         R"({"configuredDirectory":null,"directories":[],"files":0})"},
        {"desktop_set_game_log_directory",
         {{"directory", text(root() / "missing")}},
         "error: logs_directory_not_found"},
        {"desktop_set_game_log_directory",
         {{"directory", text(root() / "plain-file")}},
         "error: logs_directory_not_found"},
        {"desktop_set_game_log_directory",
         {{"directory", cut(shots)}},
         "error: logs_directory_not_found"},
        {"desktop_set_game_log_directory",
         {{"directory", std::string(1, '\0')}},
         "error: logs_directory_not_found"},
        {"desktop_capture_latest_screenshot",
         {{"folder", cut(shots)}},
         "error: screenshots_folder_unavailable"},
        {"squad_scan_latest_screenshot",
         {{"folder", cut(shots)}},
         R"({"status":"unavailable","reason":"screenshots_folder_unavailable","path":null,)"
         R"("map":null,"x_percent":null,"y_percent":null,"world_x":null,"world_y":null,)"
         R"("world_z":null,"layer":null})"},
        {"desktop_set_game_log_directory",
         {{"directory", 5}},
         "error: invalid args `directory` for command `desktop_set_game_log_directory`: invalid "
         "type: integer `5`, expected a string"},
        {"desktop_capture_latest_screenshot",
         {{"folder", text(root() / "missing")}},
         "error: screenshots_folder_unavailable"},
        {"desktop_capture_latest_screenshot", {}, "error: screenshots_folder_unavailable"},
        {"desktop_capture_latest_screenshot",
         {{"folder", text(empty)}},
         "error: screenshot_not_found"},
        {"desktop_capture_latest_screenshot",
         {{"folder", true}},
         "error: invalid args `folder` for command `desktop_capture_latest_screenshot`: invalid "
         "type: boolean `true`, expected a string"},
        {"squad_scan_latest_screenshot",
         {{"folder", text(empty)}, {"map", "factory"}},
         R"({"status":"unavailable","reason":"screenshot_not_found","path":null,"map":null,)"
         R"("x_percent":null,"y_percent":null,"world_x":null,"world_y":null,"world_z":null,)"
         R"("layer":null})"},
        {"squad_scan_latest_screenshot",
         {{"folder", text(empty)}, {"map", 1}},
         "error: invalid args `map` for command `squad_scan_latest_screenshot`: invalid type: "
         "integer `1`, expected a string"},
        {"desktop_capture_stash_frame",
         {},
         "error: invalid args `slot` for command `desktop_capture_stash_frame`: command "
         "desktop_capture_stash_frame missing required key slot"},
        {"desktop_capture_stash_frame",
         {{"slot", -1}},
         "error: invalid args `slot` for command `desktop_capture_stash_frame`: invalid value: "
         "integer `-1`, expected u32"},
        {"desktop_capture_stash_frame", {{"slot", 3}}, "error: invalid_capture_slot"},
        {"desktop_screen_cursor_position", {}, "error: main_window_not_found"},
    };
    // The command and its arguments are streamed with each failure, so a broken row can be told
    // apart from the others.
    for (const auto& c : cases)
        EXPECT_EQ(describe(call(c.command, c.args)), c.expected)
            << c.command << " " << json::serialize(c.args);
    // A refused log directory must not be saved, and slot 3 is out of range, so no
    // stash-sync-3.png may appear.
    EXPECT_FALSE(fs::exists(data_folder() / "game-log-directory.json"));
    EXPECT_FALSE(fs::exists(capture_folder() / "stash-sync-3.png"));
}

// The registry folder holds one .log file and the chosen folder holds another .log plus a .txt.
// The file count therefore goes from 1 to 2, which shows that only .log files are counted.
TEST_F(GameCommandsTest, ChosenLogFolderJoinsTheRegistryOne) {
    const fs::path registry_logs = install_game();
    write_file(registry_logs / "log_1" / "application_1.log", "");
    const fs::path chosen = root() / "chosen";
    write_file(chosen / "notifications_1.log", "");
    write_file(chosen / "other.txt", "");
    const fs::path chosen_canonical = fs::canonical(chosen);

    EXPECT_EQ(describe(call("desktop_game_log_status")),
              json::serialize(json::object{{"configuredDirectory", nullptr},
                                           {"directories", json::array{registry_logs.string()}},
                                           {"files", 1}}));

    // The surrounding blanks and the trailing "/." must be removed and the path made canonical,
    // because the status command reports the canonical form.
    EXPECT_EQ(describe(call("desktop_set_game_log_directory",
                            {{"directory", "  " + chosen.string() + "/.  "}})),
              "null");
    // The chosen folder comes first in the list, ahead of the folder found through the registry.
    EXPECT_EQ(describe(call("desktop_game_log_status")),
              json::serialize(json::object{
                  {"configuredDirectory", chosen_canonical.string()},
                  {"directories", json::array{chosen_canonical.string(), registry_logs.string()}},
                  {"files", 2}}));

    // No directory, or a blank one, forgets the choice.
    for (const json::object& args : {json::object{}, json::object{{"directory", " "}}}) {
        // Each round sets the choice again first, so both ways of clearing it start from the same
        // state.
        ASSERT_TRUE(call("desktop_set_game_log_directory", {{"directory", chosen.string()}}));
        EXPECT_EQ(describe(call("desktop_set_game_log_directory", args)), "null");
        EXPECT_EQ(describe(call("desktop_game_log_status")),
                  json::serialize(json::object{{"configuredDirectory", nullptr},
                                               {"directories", json::array{registry_logs.string()}},
                                               {"files", 1}}));
    }
}

// Two images are written 5 seconds apart, and the text file is written last. The newest image must
// win, and the text file is ignored even though it is newer.
TEST_F(GameCommandsTest, ScreenshotCommandsReadTheNewestImage) {
    const fs::path folder = root() / "home" / "Documents" / "Escape from Tarkov" / "Screenshots";
    const auto now = fs::file_time_type::clock::now();
    // The name is shaped like the coordinate file names the position scan reads.
    write_file(folder / "2024_698,1,-307.png", "img");
    fs::last_write_time(folder / "2024_698,1,-307.png", now - std::chrono::seconds(5));
    write_file(folder / "2024_10,0,20.png", "img");
    fs::last_write_time(folder / "2024_10,0,20.png", now);
    write_file(folder / "notes.txt", "newer, but not an image");
    const std::string newest = (folder / "2024_10,0,20.png").string();

    // Without a folder, the game's folder in the documents of the home folder.
    for (const json::object& args : {json::object{}, json::object{{"folder", folder.string()}}}) {
        EXPECT_EQ(describe(call("desktop_capture_latest_screenshot", args)),
                  json::serialize(json::value(newest)))
            << json::serialize(args);
    }

    // The lower-cased map name in the answer shows that "Factory" is matched without regard to
    // case. Without a folder, the scan uses the same default folder as the capture.
    const auto scan = call("squad_scan_latest_screenshot", {{"map", "Factory"}});
    ASSERT_TRUE(scan) << scan.error();
    const auto& result = scan->as_object();
    EXPECT_EQ(result.at("status"), "parsed");
    EXPECT_EQ(result.at("reason"), "validated_screenshot_filename");
    EXPECT_EQ(result.at("path"), json::value(newest));
    EXPECT_EQ(result.at("map"), "factory");
    EXPECT_NEAR(result.at("x_percent").to_number<double>(), 35.9363, 1e-4);
    EXPECT_NEAR(result.at("y_percent").to_number<double>(), 47.0175, 1e-4);

    // Without a map, the scan still answers with a value, and the value gives map_not_detected as
    // its reason.
    const auto no_map = call("squad_scan_latest_screenshot", {{"folder", folder.string()}});
    ASSERT_TRUE(no_map);
    EXPECT_EQ(no_map->as_object().at("reason"), "map_not_detected");
}

// The lookup searches the folder the asset scheme serves, however the desktop names its
// documents folder, so a screenshot found can be shown.
TEST_F(GameCommandsTest, FoundScreenshotsCanBeShown) {
    const fs::path home = root() / "home";
    // Builds a user-dirs.dirs file whose documents entry is either relative to $HOME or an
    // absolute path.
    const auto user_dirs = [](const std::string& documents) {
        return "# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
               "XDG_DOCUMENTS_DIR=\"" +
               documents + "\"\n";
    };
    // Cases: a $HOME-relative entry with non-ASCII characters, an absolute entry containing a
    // space, the variable taking precedence over the file, and USERPROFILE alone, which still
    // leads to home/Documents.
    const struct {
        std::optional<std::string> documents_variable;
        std::optional<std::string> user_dirs_file;
        std::optional<std::string> user_profile;
        fs::path documents;
    } cases[] = {
        {std::nullopt, user_dirs("$HOME/Документы"), std::nullopt, home / "Документы"},
        {std::nullopt, user_dirs((root() / "my docs").string()), std::nullopt, root() / "my docs"},
        {(root() / "from-env").string(), user_dirs("$HOME/Документы"), std::nullopt,
         root() / "from-env"},
        {std::nullopt, std::nullopt, (root() / "profile").string(), home / "Documents"},
    };
    // Percent-encodes every byte that is not alphanumeric, including each slash and each UTF-8
    // byte. For example, a space becomes %20, so the scheme must decode the path before it can
    // serve the file.
    const auto asset_uri = [](const fs::path& path) {
        std::string uri = "asset://localhost/";
        for (const unsigned char c : path.native())
            uri +=
                std::isalnum(c) ? std::string(1, static_cast<char>(c)) : fmt::format("%{:02X}", c);
        return uri;
    };
    // A distinct file name per case keeps a shot left over from an earlier case from ever matching
    // this one.
    int index = 0;
    for (const auto& c : cases) {
        environment_.set("XDG_DOCUMENTS_DIR", c.documents_variable);
        environment_.set("USERPROFILE", c.user_profile);
        const fs::path user_dirs_file = root() / "config" / "user-dirs.dirs";
        // The file is removed first, so a case without one does not inherit the previous case's
        // documents entry.
        fs::remove(user_dirs_file);
        if (c.user_dirs_file)
            write_file(user_dirs_file, *c.user_dirs_file);
        const fs::path shot = c.documents / "Escape from Tarkov" / "Screenshots" /
                              ("shot " + std::to_string(index++) + ".png");
        write_file(shot, "png");

        EXPECT_EQ(describe(call("desktop_capture_latest_screenshot")),
                  json::serialize(json::value(shot.string())));
        // A status of 200 and the resolved file show that the scope the asset scheme is configured
        // with covers the folder where the shot was found.
        const auto response = answer_asset_request(asset_uri(shot), configured_asset_scope());
        EXPECT_EQ(response.status, 200) << shot;
        EXPECT_EQ(response.file, fs::canonical(shot));
    }
}

// Needs an X display (./x test provides a virtual one).
TEST_F(GameCommandsTest, StashFrameAndCursorOnTheCaptureMonitor) {
    Display* display = XOpenDisplay(nullptr);
    // Skipped rather than failed, so the test run still passes on a machine without a display.
    if (!display)
        GTEST_SKIP() << "needs an X display (run under xvfb-run)";
    ASSERT_TRUE(gdk_init_check(nullptr, nullptr));
    const auto monitors = platform::monitors();
    const auto primary = std::ranges::find_if(monitors, &platform::Monitor::primary);
    ASSERT_NE(primary, monitors.end());
    const auto& bounds = primary->bounds;

    // Capturing twice into the same slot shows that the second frame overwrites the first under
    // the same name.
    for (int round = 0; round < 2; ++round) {
        const auto frame = call("desktop_capture_stash_frame", {{"slot", 2}});
        ASSERT_TRUE(frame) << frame.error();
        EXPECT_EQ(describe(frame), json::serialize(json::object{
                                       {"path", (capture_folder() / "stash-sync-2.png").string()},
                                       {"x", bounds.x},
                                       {"y", bounds.y},
                                       {"width", bounds.width},
                                       {"height", bounds.height},
                                       {"scaleFactor", 1.0}}));
    }
    std::ifstream png(capture_folder() / "stash-sync-2.png", std::ios::binary);
    std::string signature(8, '\0');
    png.read(signature.data(), 8);
    // These eight bytes are the standard PNG file signature.
    EXPECT_EQ(signature, "\x89PNG\r\n\x1a\n");
    // Exactly one entry means the two rounds shared one file, and no temporary file was left
    // behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(capture_folder()), {}), 1)
        << "one file per slot, no partial files left";

    // Without a main window, the cursor command answers main_window_not_found, as the table test
    // shows.
    main_window_exists_ = true;
    XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, 120, 60);
    // The sync makes the X server apply the pointer move before the command reads the cursor
    // position.
    XSync(display, False);
    XCloseDisplay(display);
    // The answer is relative to the primary monitor's origin. For example, with a monitor at (0,0)
    // the expected answer is (120,60).
    EXPECT_EQ(describe(call("desktop_screen_cursor_position")),
              json::serialize(json::object{{"x", 120 - bounds.x}, {"y", 60 - bounds.y}}));
}

} // namespace
} // namespace nox
