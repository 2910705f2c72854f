#pragma once

#include <functional>

namespace nox {

// Runs `task` on the thread that runs the default GLib main context (the GTK main loop).
// Called from the main thread itself, the task still runs later, from the loop, never inline,
// so callers can rely on the same ordering from every thread.
void post_to_main(std::function<void()> task);

// Runs `task` on the main loop once `milliseconds` have passed; 0 behaves like post_to_main.
void post_to_main_after(unsigned milliseconds, std::function<void()> task);

} // namespace nox
