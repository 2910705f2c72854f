#include "lib/window_config.hpp"

#include "lib/app_identity.hpp"

namespace nox {

WindowOptions main_window_options() {
    WindowOptions options;
    options.label = app::main_label;
    options.page = "index.html";
    options.title = "НОКС — Кестрел Рейдмейт";
    options.width = 1440;
    options.height = 900;
    options.minimum_size = {1180, 720};
    // The interface's darkest surface, so the window does not flash light while the web
    // process starts.
    options.background = GdkRGBA{0x07 / 255.0, 0x09 / 255.0, 0x0a / 255.0, 1};
    return options;
}

WindowOptions overlay_window_options(GdkRectangle area) {
    WindowOptions options;
    options.label = app::overlay_label;
    options.page = "overlay.html";
    options.title = "NOX Overlay";
    options.width = area.width;
    options.height = area.height;
    options.placement = area;
    options.visible = false;
    options.decorated = false;
    options.resizable = false;
    options.transparent = true;
    options.background = GdkRGBA{0, 0, 0, 0};
    options.always_on_top = true;
    options.takes_focus = false;
    options.in_taskbar = false;
    // Many players never open it; its page waits for the first show.
    options.load_on_show = true;
    options.ready_event = "nox://overlay-connected";
    return options;
}

} // namespace nox
