/*
 * Converts a monitor's physical-pixel rectangle and a cursor position into the toolkit's logical
 * pixels by dividing by the scale. A scale that is zero, negative, NaN or infinite is treated as
 * 1.
 */
#include "overlay/overlay_placement.hpp"

#include <cmath>

namespace nox::overlay {

namespace {

double usable(double scale) {
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

int logical(double physical, double scale) {
    return static_cast<int>(std::lround(physical / scale));
}

} // namespace

LogicalRect overlay_placement(const platform::ScreenRect& monitor, double scale) {
    scale = usable(scale);
    const int left = logical(monitor.x, scale);
    const int top = logical(monitor.y, scale);
    // Example at scale 1.5: x 2560 and width 1920 give edges lround(1706.67) = 1707 and
    // lround(2986.67) = 2987, so the width is 1280.
    const int right = logical(double(monitor.x) + monitor.width, scale);
    const int bottom = logical(double(monitor.y) + monitor.height, scale);
    return {left, top, right - left, bottom - top};
}

PagePoint page_point(int cursor_x, int cursor_y, int window_x, int window_y, double scale) {
    scale = usable(scale);
    return {(cursor_x - window_x) / scale, (cursor_y - window_y) / scale};
}

} // namespace nox::overlay
