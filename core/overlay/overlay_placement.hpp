#pragma once

#include "platform/screen_rect.hpp"

namespace nox::overlay {

// A rectangle in the toolkit's logical pixels.
struct LogicalRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    bool operator==(const LogicalRect&) const = default;
};

// Where the overlay goes so that it covers exactly the monitor's physical pixels: the toolkit
// places windows in logical pixels, physical ÷ scale. The edges are rounded, not the sizes, so
// neighbouring monitors stay edge to edge.
LogicalRect overlay_placement(const platform::ScreenRect& monitor, double scale);

struct PagePoint {
    double x = 0;
    double y = 0;
};

// The mouse in the overlay page's coordinates: (cursor − window's inner position) ÷ scale, the
// cursor and the position in physical pixels.
PagePoint page_point(int cursor_x, int cursor_y, int window_x, int window_y, double scale);

} // namespace nox::overlay
