#include "lib/app_identity.hpp"
#include "lib/application.hpp"
#include "platform/process_memory.hpp"
#include "platform/single_instance.hpp"

#include <gtk/gtk.h>
#include <iostream>
#include <unistd.h>

namespace {

int fail(const std::string& error) {
    std::cerr << nox::app::fatal_message << ": " << error << std::endl;
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> arguments(argv + 1, argv + argc);

    // Before anything else: a second launch only hands its command line over and ends.
    auto instance = nox::platform::SingleInstance::acquire(nox::app::identifier, arguments);
    if (!instance)
        return fail(instance.error());
    if ((*instance)->role() == nox::platform::SingleInstance::Role::forwarded)
        return 0;

    // Before the first large allocation here and before WebKit starts its processes.
    nox::platform::return_freed_memory_promptly();
    g_set_prgname("nox-raidmate");
    g_set_application_name(std::string(nox::app::product_name).c_str());
    if (!gtk_init_check(&argc, &argv))
        return fail("cannot open the display");

    bool restart = false;
    {
        nox::Application application(arguments, **instance);
        const auto ended = application.run();
        if (!ended)
            return fail(ended.error());
        restart = *ended;
    }
    // Release the instance lock first, so the new process becomes the running instance.
    instance->reset();
    if (restart) {
        ::execv("/proc/self/exe", argv);
        return fail("cannot restart");
    }
    return 0;
}
