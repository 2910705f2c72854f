#include "platform/system_language.hpp"

#include <glib.h>

namespace nox::platform {

std::string system_language() {
    // GLib reads the variables in the order gettext does and always ends the list with "C".
    const gchar* const* names = g_get_language_names();
    return names && names[0] ? names[0] : "C";
}

} // namespace nox::platform
