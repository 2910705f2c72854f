// Overlay figures in the real window shell on the current display: a global hotkey press until
// the overlay window is mapped, and a burst scan from its start until its event is sent with the
// three frames written. The burst's floor is its two 65 ms pauses; the ratio beside the figure
// says how much the captures and encodings add. The screen shows a picture with some structure
// (the one the encoder's figure in the game benchmark uses) in place of the game, so the frames
// cost what a full screen costs to encode rather than an empty desktop's.
#include "game/screen_capture.hpp"
#include "lib/overlay_commands.hpp"
#include "lib/overlay_window.hpp"
#include "lib/shell.hpp"
#include "overlay/hotkeys.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fmt/format.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <optional>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int rounds = 7;

double median_ms(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Runs the main loop, sleeping while nothing is due as the application's loop does, until
// `done` or ten seconds; false on time-out.
template <class F> bool pump_until(F done) {
    bool timed_out = false;
    const guint deadline = g_timeout_add_seconds(
        10,
        +[](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &timed_out);
    while (!done() && !timed_out)
        g_main_context_iteration(nullptr, TRUE);
    if (!timed_out)
        g_source_remove(deadline);
    return done();
}

// Runs the main loop for `milliseconds`: a player looks at a result before the next press.
void pump_for(unsigned milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    bool due = false;
    g_timeout_add(
        milliseconds,
        +[](gpointer flag) {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &due);
    pump_until([&] { return due && Clock::now() >= end; });
}

// Paints the desktop with the game benchmark's encoder picture, standing in for the game.
void paint_desktop(Display* display, std::uint32_t width, std::uint32_t height) {
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    XImage* image = XCreateImage(display, DefaultVisual(display, screen),
                                 static_cast<unsigned>(DefaultDepth(display, screen)), ZPixmap, 0,
                                 nullptr, width, height, 32, 0);
    std::vector<char> pixels(std::size_t(image->bytes_per_line) * height);
    image->data = pixels.data();
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto channel = [&](unsigned c) {
                return static_cast<std::uint8_t>(x * 7 / 40 + y % 64 + c * 60);
            };
            XPutPixel(image, static_cast<int>(x), static_cast<int>(y),
                      std::uint32_t(channel(0)) << 16 | std::uint32_t(channel(1)) << 8 |
                          channel(2));
        }
    const Pixmap picture = XCreatePixmap(display, root, width, height,
                                         static_cast<unsigned>(DefaultDepth(display, screen)));
    XPutImage(display, picture, DefaultGC(display, screen), image, 0, 0, 0, 0, width, height);
    image->data = nullptr; // the vector owns the pixels
    XDestroyImage(image);
    XSetWindowBackgroundPixmap(display, root, picture);
    XClearWindow(display, root);
    XFreePixmap(display, picture);
    XSync(display, False);
}

} // namespace

int main(int argc, char** argv) {
    if (!gtk_init_check(&argc, &argv)) {
        fmt::print(stderr, "overlay benchmark: needs an X display\n");
        return 1;
    }
    const fs::path home =
        fs::temp_directory_path() / fmt::format("nox-overlay-bench-{}", ::getpid());
    fs::create_directories(home);

    nox::TaskPool pool(1);
    nox::CommandRouter router(pool);
    nox::DiagnosticsLog log([home] { return std::expected<fs::path, std::string>(home); });
    nox::Shell shell({home / "webview", home / "cache", {}, false, {}, {}}, router);
    nox::game::CaptureSession captures;
    nox::OverlayWindow overlay(shell, log, captures, [home] {
        return std::expected<fs::path, std::string>(home / "overlay");
    });
    overlay.create_hidden();
    nox::overlay::HotkeyRegistry hotkeys(
        [&](std::string_view action) { nox::perform_hotkey_action(action, overlay, shell, log); });
    auto defaults = nox::overlay::default_hotkey_bindings();
    defaults[0] = "F7"; // away from whatever the desktop holds
    const auto registered = hotkeys.register_bindings(defaults);
    if (std::ranges::find(registered.registered, "overlay") == registered.registered.end()) {
        fmt::print(stderr, "overlay benchmark: the hotkey could not be registered\n");
        return 1;
    }

    Display* keyboard = XOpenDisplay(nullptr);
    GtkWidget* window = GTK_WIDGET(shell.find_window("overlay")->window());
    const KeyCode f7 = XKeysymToKeycode(keyboard, XK_F7);
    std::vector<double> presses;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        XTestFakeKeyEvent(keyboard, f7, True, CurrentTime);
        XTestFakeKeyEvent(keyboard, f7, False, CurrentTime);
        XFlush(keyboard);
        if (!pump_until([&] { return gtk_widget_get_mapped(window); })) {
            fmt::print(stderr, "overlay benchmark: the overlay did not show\n");
            return 1;
        }
        // Mapped as the server sees it, not only as the toolkit asked for it.
        gdk_display_sync(gdk_display_get_default());
        presses.push_back(ms_since(start));
        overlay.close();
        pump_until([&] { return !gtk_widget_get_mapped(window); });
    }
    fmt::print("overlay: hotkey press to the overlay mapped: median {:.1f} ms, best {:.1f} ms\n",
               median_ms(presses), *std::ranges::min_element(presses));

    const auto monitor = nox::game::capture_monitor();
    if (!monitor) {
        fmt::print(stderr, "overlay benchmark: {}\n", monitor.error());
        return 1;
    }
    paint_desktop(keyboard, monitor->bounds.width, monitor->bounds.height);
    // Each burst starts as a player's does: the overlay hidden (or showing the dashboard) and
    // the last result looked at, then closed.
    const auto measure_bursts = [&](bool dashboard_shown) -> std::optional<std::vector<double>> {
        std::vector<double> bursts;
        for (int i = 0; i < rounds; ++i) {
            if (dashboard_shown)
                (void)overlay.show_in_mode("dashboard", false);
            pump_for(300);
            const auto start = Clock::now();
            std::optional<double> took;
            std::string error;
            overlay.scan_burst([&](auto frames) {
                took = ms_since(start);
                if (!frames)
                    error = frames.error();
            });
            if (!pump_until([&] { return took.has_value(); }) || !error.empty()) {
                fmt::print(stderr, "overlay benchmark: burst scan failed: {}\n", error);
                return std::nullopt;
            }
            bursts.push_back(*took);
            pump_for(300);
            overlay.close();
        }
        return bursts;
    };
    const auto from_hidden = measure_bursts(false);
    const auto over_dashboard = measure_bursts(true);
    if (!from_hidden || !over_dashboard)
        return 1;
    const double floor = 2.0 * nox::OverlayWindow::burst_pause_ms;
    fmt::print("overlay: burst scan start to its event with three {}x{} frames written: median "
               "{:.1f} ms, best {:.1f} ms (target < 170 ms; the two pauses alone: {:.0f} ms, "
               "ratio {:.2f})\n",
               monitor->bounds.width, monitor->bounds.height, median_ms(*from_hidden),
               *std::ranges::min_element(*from_hidden), floor, median_ms(*from_hidden) / floor);
    fmt::print("overlay: the same, started over the shown dashboard (which first waits for the "
               "screen below it to be drawn again): median {:.1f} ms, best {:.1f} ms\n",
               median_ms(*over_dashboard), *std::ranges::min_element(*over_dashboard));
    XCloseDisplay(keyboard);
    fs::remove_all(home);
    return 0;
}
