// Overlay figures in the real window shell on the current display: a global hotkey press until
// the overlay window is mapped, and a burst scan from its start until its event is sent with the
// three frames written. The burst's floor is its two 65 ms pauses; the ratio beside the figure
// says how much the captures and encodings add.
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

// Runs the main loop until `done` or ten seconds; false on time-out.
template <class F> bool pump_until(F done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done()) {
        if (Clock::now() > deadline)
            return false;
        g_main_context_iteration(nullptr, FALSE);
    }
    return true;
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
    nox::Shell shell({home / "webview", home / "cache", {}, false}, router);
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

    std::vector<double> bursts;
    for (int i = 0; i < rounds; ++i) {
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
            return 1;
        }
        bursts.push_back(*took);
        overlay.close();
    }
    const double floor = 2.0 * nox::OverlayWindow::burst_pause_ms;
    const auto monitor = nox::game::capture_monitor();
    fmt::print("overlay: burst scan start to its event with three {}x{} frames written: median "
               "{:.1f} ms, best {:.1f} ms (target < 170 ms; the two pauses alone: {:.0f} ms, "
               "ratio {:.2f})\n",
               monitor ? monitor->bounds.width : 0, monitor ? monitor->bounds.height : 0,
               median_ms(bursts), *std::ranges::min_element(bursts), floor,
               median_ms(bursts) / floor);
    XCloseDisplay(keyboard);
    fs::remove_all(home);
    return 0;
}
