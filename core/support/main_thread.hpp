#pragma once

#include <functional>

namespace nox {

// Runs `task` on the thread that runs the default GLib main context (the GTK main loop).
// Called from the main thread itself, the task still runs later, from the loop, never inline,
// so callers can rely on the same ordering from every thread.
void post_to_main(std::function<void()> task);

} // namespace nox
