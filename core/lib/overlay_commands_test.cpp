/*
 * Drives the overlay and hotkey commands through a real CommandRouter, Shell and OverlayWindow on
 * an X display. The checks read what the X server reports after the toolkit's requests have
 * reached it: mapping, position, size, input shape and painted shape. SetUp builds the shell,
 * overlay and registry and defines their commands, and TearDown releases them in reverse. A helper
 * pumps the main loop so that deferred replies arrive, and another reads the diagnostics log back
 * as event/detail strings, so each test can check the exact order of logged actions.
 */
#include "game/test_support.hpp"
#include "lib/overlay_commands.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <algorithm>
#include <fstream>
#include <gdk/gdkx.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <tuple>

namespace nox {
namespace {

namespace fs = std::filesystem;

// Flattens either outcome to one comparable string, the serialized JSON or the error prefixed with
// "error: ", so that a single EXPECT_EQ covers both success and failure.
std::string describe_result(const CommandResult& result) {
    return result ? json::serialize(*result) : "error: " + result.error();
}

// The overlay's and the hotkeys' commands through the router, with the real window shell on
// the X display (./x test provides a virtual one).
class OverlayCommandsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        display_ = XOpenDisplay(nullptr);
        // Without a display the test is skipped rather than failed, and TearDown checks display_
        // before closing it.
        if (!display_)
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
        shell_ = std::make_unique<Shell>(
            Shell::Settings{
                folder_.path() / "webview", folder_.path() / "cache", {}, false, {}, {}},
            router_);
        overlay_ = std::make_unique<OverlayWindow>(*shell_, log_, captures_, [this] {
            return std::expected<fs::path, std::string>(folder_.path() / "overlay");
        });
        // The shell is passed as the EventEmitter, so desktop_update_overlay emits through the
        // same shell that holds the overlay window.
        define_overlay_commands(router_, *overlay_, *shell_);
        // The action callback does nothing, because these tests only check what configure returns
        // and never press a key.
        hotkeys_ = std::make_unique<overlay::HotkeyRegistry>([](std::string_view) {});
        define_hotkey_commands(router_, *hotkeys_);
        // The root window's size is the screen that a shown overlay and a full-screen capture are
        // expected to match.
        XWindowAttributes root{};
        XGetWindowAttributes(display_, DefaultRootWindow(display_), &root);
        screen_ = {root.width, root.height};
    }
    // Released in reverse of creation, because the overlay holds a reference to the shell.
    void TearDown() override {
        hotkeys_.reset();
        overlay_.reset();
        shell_.reset();
        if (display_)
            XCloseDisplay(display_);
    }

    // Answers of deferred commands arrive from the main loop.
    CommandResult call(std::string_view name, json::object args = {}) {
        std::optional<CommandResult> result;
        // The callback stores the answer whether dispatch answers at once or later from the main
        // loop.
        router_.dispatch(name, std::move(args), [&](CommandResult r) { result = std::move(r); });
        // Generous: a burst's captures take seconds on a loaded machine.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        // Pumps without blocking until an answer arrives or 60 seconds pass, and a time-out yields
        // the error no reply.
        while (!result && std::chrono::steady_clock::now() < deadline)
            g_main_context_iteration(nullptr, FALSE);
        return result ? *result : std::unexpected(std::string("no reply"));
    }

    Window overlay_window() {
        auto* window = shell_->find_window("overlay");
        // Zero while the shell has no overlay window, which lets a test show that the window was
        // never made.
        return window ? gdk_x11_window_get_xid(gtk_widget_get_window(GTK_WIDGET(window->window())))
                      : 0;
    }

    // What the server knows of the window after the toolkit's requests reached it.
    struct ServerView {
        bool viewable;
        int x, y, width, height;
        int input_rectangles;
        int visible_height; // of the painted (bounding) shape
    };
    ServerView server_view() {
        // Drains pending main-loop work first, then syncs, so the server has handled every request
        // before it is queried.
        while (g_main_context_iteration(nullptr, FALSE)) {
        }
        gdk_display_sync(gdk_display_get_default());
        const Window window = overlay_window();
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        int x = 0, y = 0;
        Window child = 0;
        // Translating the window's origin into root coordinates gives its place on the screen.
        XTranslateCoordinates(display_, window, DefaultRootWindow(display_), 0, 0, &x, &y, &child);
        int count = 0, ordering = 0;
        // Only the count is kept, and zero input rectangles means an empty input shape, that is,
        // click-through.
        XRectangle* rectangles =
            XShapeGetRectangles(display_, window, ShapeInput, &count, &ordering);
        if (rectangles)
            XFree(rectangles);
        int bounding = 0;
        XRectangle* painted =
            XShapeGetRectangles(display_, window, ShapeBounding, &bounding, &ordering);
        // The painted height is the lowest bottom edge among the bounding rectangles: a bar at y 0
        // with height 76 and a panel at y 200 with height 400 give 600.
        int visible_height = 0;
        for (int i = 0; i < bounding; ++i)
            visible_height = std::max(visible_height, painted[i].y + painted[i].height);
        if (painted)
            XFree(painted);
        return {attributes.map_state == IsViewable,
                x,
                y,
                attributes.width,
                attributes.height,
                count,
                visible_height};
    }

    std::vector<std::string> log_lines() {
        // Each log line is a JSON object, turned here into event/detail such as
        // overlay_show/dashboard, so a test can compare the whole log in order.
        std::ifstream file(folder_.path() / "logs" / "nox-desktop.jsonl");
        std::vector<std::string> lines;
        for (std::string line; std::getline(file, line);) {
            const auto entry = json::parse(line).as_object();
            lines.push_back(std::string(entry.at("event").as_string()) + "/" +
                            std::string(entry.at("detail").as_string()));
        }
        return lines;
    }

    // Declared first so that it is destroyed last, after the log and the shell whose paths point
    // into it.
    game::testing::TestFolder folder_;
    Display* display_ = nullptr;
    std::pair<int, int> screen_;
    TaskPool pool_{1};
    // Follows pool_ because it is built from it, and members are constructed in declaration order.
    CommandRouter router_{pool_};
    DiagnosticsLog log_{[this] {
        return std::expected<fs::path, std::string>(folder_.path());
    }};
    game::CaptureSession captures_;
    std::unique_ptr<Shell> shell_;
    std::unique_ptr<OverlayWindow> overlay_;
    std::unique_ptr<overlay::HotkeyRegistry> hotkeys_;
};

TEST_F(OverlayCommandsTest, ToggleShowsTheMonitorClickThroughThenHides) {
    // The first toggle shows the dashboard over the whole root window as click-through, and the
    // second hides it, with both steps logged in order.
    ASSERT_EQ(describe_result(call("desktop_toggle_overlay")), "null");
    auto view = server_view();
    EXPECT_TRUE(view.viewable);
    EXPECT_EQ(std::tuple(view.x, view.y, view.width, view.height),
              std::tuple(0, 0, screen_.first, screen_.second));
    EXPECT_EQ(view.input_rectangles, 0) << "click-through: an empty input shape";
    // Without a compositing manager the dashboard paints its bar only.
    EXPECT_EQ(view.visible_height, OverlayWindow::dashboard_bar_height);

    ASSERT_EQ(describe_result(call("desktop_toggle_overlay")), "null");
    EXPECT_FALSE(server_view().viewable);
    EXPECT_EQ(log_lines(),
              (std::vector<std::string>{"overlay_show/dashboard", "overlay_hide/existing window"}));
}

TEST_F(OverlayCommandsTest, ModesOtherThanTheDashboardTakeTheMouseWhereThePagePaints) {
    ASSERT_EQ(describe_result(call("desktop_toggle_overlay")), "null");
    // The map mode answers true and takes the mouse only where the page paints.
    ASSERT_EQ(describe_result(call("desktop_overlay_show_mode", {{"mode", "map"}})), "true");
    // Until the page says what it paints, only the top bar shows and takes the mouse.
    EXPECT_EQ(server_view().input_rectangles, 1);
    EXPECT_EQ(server_view().visible_height, OverlayWindow::dashboard_bar_height);
    // Without a compositing manager the window is cut to the page's panels, input likewise.
    const json::array drawn{
        json::object{{"x", 0}, {"y", 0}, {"width", screen_.first}, {"height", 76}},
        json::object{{"x", 100.5}, {"y", 200}, {"width", 300}, {"height", 400}}};
    ASSERT_EQ(describe_result(call("desktop_overlay_set_drawn_area", {{"rects", drawn}})), "null");
    auto view = server_view();
    // The lowest edge comes from the second rectangle, 200 + 400, and its fractional x of 100.5 is
    // accepted.
    EXPECT_EQ(view.visible_height, 600);
    EXPECT_EQ(view.input_rectangles, 2);
    // Turning interactive off empties the input shape but leaves the painted shape cut to the
    // panels.
    ASSERT_EQ(describe_result(call("desktop_overlay_set_interactive", {{"interactive", false}})),
              "null");
    EXPECT_EQ(server_view().input_rectangles, 0);
    EXPECT_EQ(server_view().visible_height, 600);
    ASSERT_EQ(describe_result(call("desktop_overlay_set_interactive", {{"interactive", true}})),
              "null");
    EXPECT_EQ(server_view().input_rectangles, 2);
    // Back in the dashboard, the window is click-through again and cut to its bar, even though
    // drawn rectangles are still set.
    ASSERT_EQ(describe_result(call("desktop_overlay_show_mode", {{"mode", "dashboard"}})), "true");
    view = server_view();
    EXPECT_TRUE(view.viewable);
    EXPECT_EQ(view.input_rectangles, 0);
    EXPECT_EQ(view.visible_height, OverlayWindow::dashboard_bar_height);
    // A rectangle without y is refused with the parser's message.
    EXPECT_EQ(describe_result(call("desktop_overlay_set_drawn_area",
                                   {{"rects", json::array{json::object{{"x", 1}}}}})),
              "error: a drawn rectangle needs a number `y`");

    ASSERT_EQ(describe_result(call("desktop_overlay_close")), "null");
    EXPECT_FALSE(server_view().viewable);
    // Close and set_interactive write nothing to the log, so the three entries are the two
    // dashboard shows and the map.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"overlay_show/dashboard", "overlay_show/map",
                                                     "overlay_show/dashboard"}));
    // A missing mode fails at the router's argument check, before the command runs.
    EXPECT_EQ(describe_result(call("desktop_overlay_show_mode")),
              "error: invalid args `mode` for command `desktop_overlay_show_mode`: command "
              "desktop_overlay_show_mode missing required key mode");
}

TEST_F(OverlayCommandsTest, CursorInPageCoordinates) {
    // Moves the pointer to 321,123 on the root, and the page point comes back as doubles
    // serialized as 3.21E2 and 1.23E2.
    XWarpPointer(display_, None, DefaultRootWindow(display_), 0, 0, 0, 0, 321, 123);
    XSync(display_, False);
    EXPECT_EQ(describe_result(call("desktop_overlay_cursor_position")),
              R"({"x":3.21E2,"y":1.23E2})");
}

TEST_F(OverlayCommandsTest, FiguresGoToThePageWithoutMakingTheWindow) {
    const json::object snapshot{{"elapsedSec", 5}, {"pmcKd", 1.5},         {"lootValue", 100},
                                {"raidCount", 2},  {"survivalRate", 50.0}, {"active", true}};
    // The figures only reach the page as an event, so no overlay window exists afterwards.
    EXPECT_EQ(describe_result(call("desktop_update_overlay", {{"snapshot", snapshot}})), "null");
    EXPECT_EQ(overlay_window(), 0u);
    auto partial = snapshot;
    partial.erase("raidCount");
    // A record without raidCount fails with read_member's message, wrapped by the router with the
    // argument and command names.
    EXPECT_EQ(describe_result(call("desktop_update_overlay", {{"snapshot", partial}})),
              "error: invalid args `snapshot` for command `desktop_update_overlay`: missing field "
              "`raidCount`");
}

TEST_F(OverlayCommandsTest, ScansWriteTheFramesAndShowTheOverlayOverThem) {
    // Made hidden first, so the scan starts from an existing click-through window.
    overlay_->create_hidden();
    // A single scan answers with the whole root at scale 1, written as inventory-current.png in
    // the overlay folder.
    const auto frame = call("desktop_overlay_inventory_scan");
    ASSERT_TRUE(frame) << frame.error();
    EXPECT_EQ(json::serialize(*frame),
              json::serialize(json::object{
                  {"path", (folder_.path() / "overlay" / "inventory-current.png").string()},
                  {"x", 0},
                  {"y", 0},
                  {"width", screen_.first},
                  {"height", screen_.second},
                  {"scaleFactor", 1.0}}));
    // After the capture the overlay is shown over the frame, still click-through.
    auto view = server_view();
    EXPECT_TRUE(view.viewable);
    EXPECT_EQ(view.input_rectangles, 0);

    // The second burst copies into the buffers the first one's pictures left behind.
    for (int burst = 0; burst < 2; ++burst) {
        // Each burst answers null, leaves three numbered files, and shows the overlay again.
        ASSERT_EQ(describe_result(call("desktop_overlay_inventory_scan_burst")), "null");
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(fs::exists(folder_.path() / "overlay" /
                                   ("inventory-burst-" + std::to_string(i) + ".png")));
        EXPECT_TRUE(server_view().viewable);
    }
    const std::string size = std::to_string(screen_.first) + "x" + std::to_string(screen_.second);
    // The single scan logs its size, and each burst logs its frame count.
    EXPECT_EQ(log_lines(), (std::vector<std::string>{"overlay_inventory_capture/" + size,
                                                     "overlay_inventory_burst/frames=3",
                                                     "overlay_inventory_burst/frames=3"}));
}

TEST_F(OverlayCommandsTest, ConfigureHotkeysValidatesThenReportsEachAction) {
    // Only ocr names an unknown key, so it alone fails while the others register, including the
    // lower-case binding padded with spaces.
    json::object bindings{
        {"overlay", "CTRL+ALT+SHIFT+1"},    {"knowledge", "CTRL+ALT+SHIFT+2"},
        {"market", "CTRL+ALT+SHIFT+3"},     {"ocr", "CTRL+ALT+SHIFT+NOPE"},
        {"stash_sync", "CTRL+ALT+SHIFT+5"}, {"squad_position", " ctrl+alt+shift+6 "}};
    EXPECT_EQ(describe_result(call("desktop_configure_hotkeys", {{"bindings", bindings}})),
              R"({"failed":{"ocr":"unknown key `NOPE` in shortcut `CTRL+ALT+SHIFT+NOPE`"},)"
              R"("registered":["overlay","knowledge","market","stash_sync","squad_position"]})");
    // Market now repeats knowledge's keys in another order and case, and the whole set is refused
    // as a duplicate.
    bindings["market"] = "shift+alt+ctrl+2";
    EXPECT_EQ(describe_result(call("desktop_configure_hotkeys", {{"bindings", bindings}})),
              "error: Each shortcut must be unique");
    // Every action needs a binding, so dropping market is refused.
    bindings.erase("market");
    EXPECT_EQ(describe_result(call("desktop_configure_hotkeys", {{"bindings", bindings}})),
              "error: Missing shortcut for market");
    // A string where a map is expected fails in the router's argument decoding.
    EXPECT_EQ(describe_result(call("desktop_configure_hotkeys", {{"bindings", "F8"}})),
              "error: invalid args `bindings` for command `desktop_configure_hotkeys`: invalid "
              "type: string \"F8\", expected a map");
}

} // namespace
} // namespace nox
