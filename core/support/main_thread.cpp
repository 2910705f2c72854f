#include "support/main_thread.hpp"

#include <glib.h>
#include <memory>

namespace nox {

void post_to_main(std::function<void()> task) {
    auto owned = std::make_unique<std::function<void()>>(std::move(task));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        owned.release(),
        [](gpointer data) {
            std::unique_ptr<std::function<void()>>{static_cast<std::function<void()>*>(data)};
        });
}

} // namespace nox
