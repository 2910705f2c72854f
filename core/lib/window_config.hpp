#pragma once

#include "lib/web_window.hpp"

namespace nox {

// The main window as the application declares it.
WindowOptions main_window_options();

// The overlay: undecorated, transparent, always on top, never taking focus, hidden, over the
// whole of `monitor` (physical pixels).
WindowOptions overlay_window_options(GdkRectangle monitor);

// The monitor the overlay covers until the game's window tells otherwise: the primary one.
GdkRectangle primary_monitor_rectangle();

} // namespace nox
