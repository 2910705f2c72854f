#pragma once

#include <optional>
#include <vector>

typedef struct _GdkWindow GdkWindow;

namespace nox::platform {

// A rectangle of a window in the toolkit's logical pixels, relative to the window.
struct WindowRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The X Shape extension's regions of a realised window: what of it reaches the screen
// (bounding) and where it takes pointer input. nullopt is the whole window, an empty list none
// of it. Logical pixels are scaled to the window's physical ones.
void set_window_bounding_region(GdkWindow* window,
                                const std::optional<std::vector<WindowRect>>& rects);
void set_window_input_region(GdkWindow* window,
                             const std::optional<std::vector<WindowRect>>& rects);

} // namespace nox::platform
