/*
 * Sets or clears the X Shape extension's bounding or input region of a GDK window; both public
 * functions pass their region kind to set_region.
 */
#include "platform/window_shape.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <gdk/gdkx.h>

namespace nox::platform {

namespace {

// Does nothing for a null or non-X11 window. An empty optional clears the shape by setting a None
// mask. Otherwise the rectangles, given in GDK logical units, are multiplied by the scale factor
// and replace the region: {10,20,100,50} at scale 2 becomes {20,40,200,100}.
void set_region(GdkWindow* window, int kind, const std::optional<std::vector<WindowRect>>& rects) {
    if (!window || !GDK_IS_X11_WINDOW(window))
        return;
    Display* display = gdk_x11_display_get_xdisplay(gdk_window_get_display(window));
    const Window xid = gdk_x11_window_get_xid(window);
    if (!rects) {
        XShapeCombineMask(display, xid, kind, 0, 0, None, ShapeSet);
    } else {
        const int scale = gdk_window_get_scale_factor(window);
        std::vector<XRectangle> shape;
        shape.reserve(rects->size());
        for (const auto& rect : *rects)
            shape.push_back({static_cast<short>(rect.x * scale), static_cast<short>(rect.y * scale),
                             static_cast<unsigned short>(rect.width * scale),
                             static_cast<unsigned short>(rect.height * scale)});
        XShapeCombineRectangles(display, xid, kind, 0, 0, shape.data(),
                                static_cast<int>(shape.size()), ShapeSet, Unsorted);
    }
    // Flushed so the server applies the shape now instead of with the next batched request.
    XFlush(display);
}

} // namespace

void set_window_bounding_region(GdkWindow* window,
                                const std::optional<std::vector<WindowRect>>& rects) {
    set_region(window, ShapeBounding, rects);
}

void set_window_input_region(GdkWindow* window,
                             const std::optional<std::vector<WindowRect>>& rects) {
    set_region(window, ShapeInput, rects);
}

} // namespace nox::platform
