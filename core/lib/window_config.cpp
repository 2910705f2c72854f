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

WindowOptions overlay_window_options(GdkRectangle monitor) {
    WindowOptions options;
    options.label = app::overlay_label;
    options.page = "overlay.html";
    options.title = "NOX Overlay";
    options.width = monitor.width;
    options.height = monitor.height;
    options.placement = monitor;
    options.visible = false;
    options.decorated = false;
    options.resizable = false;
    options.transparent = true;
    options.background = GdkRGBA{0, 0, 0, 0};
    options.always_on_top = true;
    options.takes_focus = false;
    options.in_taskbar = false;
    options.load_after_main = true;
    return options;
}

GdkRectangle primary_monitor_rectangle() {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    GdkRectangle area{0, 0, 1920, 1080};
    if (monitor) {
        gdk_monitor_get_geometry(monitor, &area);
        const int scale = gdk_monitor_get_scale_factor(monitor);
        area = {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
    }
    return area;
}

} // namespace nox
