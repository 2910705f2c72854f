/*
 * Lists the monitors of the default GDK display in physical pixels and marks the primary one. When
 * no display is open, the list is empty.
 */
#include "platform/monitors.hpp"

#include <gdk/gdk.h>

namespace nox::platform {

std::vector<Monitor> monitors() {
    std::vector<Monitor> out;
    GdkDisplay* display = gdk_display_get_default();
    if (!display)
        return out;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    for (int i = 0, n = gdk_display_get_n_monitors(display); i < n; ++i) {
        GdkMonitor* monitor = gdk_display_get_monitor(display, i);
        GdkRectangle area{};
        gdk_monitor_get_geometry(monitor, &area);
        // The toolkit reports application pixels; the screen copy wants physical ones.
        const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
        // For example, a 1920x1080 area at (1920, 0) with scale 2 becomes 3840x2160 at (3840, 0).
        // The scale is clamped to at least 1, so a reported 0 cannot collapse the rectangle.
        out.push_back(
            {{area.x * scale, area.y * scale, static_cast<std::uint32_t>(area.width * scale),
              static_cast<std::uint32_t>(area.height * scale)},
             static_cast<double>(scale),
             monitor == primary});
    }
    return out;
}

} // namespace nox::platform
