/*
 * Hands a task to the GLib default main context through an idle or timeout source. The task is
 * moved to the heap, run once by the source, then deleted by the destroy callback.
 */
#include "support/main_thread.hpp"

#include <glib.h>
#include <memory>

namespace nox {

namespace {

gboolean run_once(gpointer data) {
    (*static_cast<std::function<void()>*>(data))();
    // Removing the source makes it fire only once; GLib then calls release, which frees the task.
    return G_SOURCE_REMOVE;
}

void release(gpointer data) {
    std::unique_ptr<std::function<void()>>{static_cast<std::function<void()>*>(data)};
}

} // namespace

void post_to_main(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    g_idle_add_full(G_PRIORITY_DEFAULT, run_once, owned.release(), release);
}

void post_to_main_after(unsigned milliseconds, std::function<void()> task) {
    if (milliseconds == 0) {
        post_to_main(std::move(task));
        return;
    }
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    g_timeout_add_full(G_PRIORITY_DEFAULT, milliseconds, run_once, owned.release(), release);
}

} // namespace nox
