#pragma once

#include "lib/web_window.hpp"

namespace nox {

// The main window as the application declares it.
WindowOptions main_window_options();

// The overlay: undecorated, transparent, always on top, never taking focus, hidden, over
// `area` (logical pixels: the whole capture monitor).
WindowOptions overlay_window_options(GdkRectangle area);

} // namespace nox
