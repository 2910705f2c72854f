#include "platform/known_folders.hpp"

#include <cstdlib>
#include <glib.h>

namespace nox::platform {

namespace {

std::expected<std::filesystem::path, std::string> absolute_from_env(const char* name) {
    const char* value = std::getenv(name);
    if (value && *value == '/')
        return std::filesystem::path(value);
    return std::unexpected(std::string(name) + " is not set to an absolute path");
}

std::expected<std::filesystem::path, std::string> home() {
    return absolute_from_env("HOME");
}

// The XDG variable when it holds an absolute path, else the default below the home folder.
std::expected<std::filesystem::path, std::string> xdg_folder(const char* name,
                                                             const char* default_below_home) {
    if (auto from_env = absolute_from_env(name))
        return from_env;
    auto base = home();
    if (!base)
        return base;
    return *base / default_below_home;
}

} // namespace

std::expected<std::filesystem::path, std::string> roaming_data_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> local_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}

std::expected<std::filesystem::path, std::string> documents_folder() {
    if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS); dir && *dir == '/')
        return std::filesystem::path(dir);
    auto base = home();
    if (!base)
        return base;
    return *base / "Documents";
}

std::expected<std::filesystem::path, std::string> user_profile_folder() {
    if (auto profile = absolute_from_env("USERPROFILE"))
        return profile;
    return home();
}

} // namespace nox::platform
