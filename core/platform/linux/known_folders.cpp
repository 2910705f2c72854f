/*
 * Finds per-user folders on Linux from the XDG environment variables, falling back to fixed paths
 * below HOME. A variable counts only when it holds an absolute path, so a relative or empty value
 * is treated like an unset one. The documents folder is looked up in three places in turn: the
 * XDG_DOCUMENTS_DIR variable, then that entry in user-dirs.dirs under the config folder, then
 * HOME/Documents.
 */
#include "platform/known_folders.hpp"

#include "support/files.hpp"

#include <cstdlib>
#include <optional>
#include <string_view>

namespace nox::platform {

namespace {

// Only a value beginning with '/' passes, so an unset variable, an empty one and "docs" all give
// the error text that names the variable.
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
    // For example, with XDG_DATA_HOME unset and HOME=/home/a, the result is /home/a/.local/share.
    if (auto from_env = absolute_from_env(name))
        return from_env;
    auto base = home();
    if (!base)
        return base;
    return *base / default_below_home;
}

// The file is a few lines of shell assignments.
constexpr std::size_t max_user_dirs_file_bytes = 64 * 1024;

// `name`'s folder from a user-dirs.dirs text: a line `NAME="$HOME/Folder"` or `NAME="/path"`,
// with shell backslash escapes inside the quotes.
std::optional<std::filesystem::path> user_dir_from(std::string_view text, std::string_view name,
                                                   const std::filesystem::path& home_folder) {
    // Splits the text into lines. A last line with no newline ends at text.size(), and start then
    // moves past the end, which stops the loop.
    for (std::size_t start = 0; start < text.size();) {
        auto end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // The name must be followed at once by =", so a longer name such as XDG_DOCUMENTS_DIR_X,
        // or spaces around the '=', does not match.
        if (!line.starts_with(name) || line.substr(name.size(), 2) != "=\"")
            continue;
        line.remove_prefix(name.size() + 2);
        std::string value;
        bool closed = false;
        for (std::size_t i = 0; i < line.size() && !closed; ++i) {
            if (line[i] == '"')
                closed = true;
            else if (line[i] == '\\' && i + 1 < line.size())
                value += line[++i];
            else
                value += line[i];
        }
        // A line with an unclosed quote is skipped, and a later line for the same name can still
        // match.
        if (!closed)
            continue;
        // Only a literal $HOME prefix is expanded, so "$HOME/Docs" becomes home_folder/Docs.
        // Values such as "${HOME}/x" or a relative path are passed over, and the search continues.
        if (value == "$HOME")
            return home_folder;
        if (value.starts_with("$HOME/"))
            return home_folder / value.substr(6);
        if (value.starts_with('/'))
            return std::filesystem::path(value);
    }
    return std::nullopt;
}

} // namespace

std::expected<std::filesystem::path, std::string> roaming_data_folder() {
    return xdg_folder("XDG_DATA_HOME", ".local/share");
}

std::expected<std::filesystem::path, std::string> local_cache_folder() {
    return xdg_folder("XDG_CACHE_HOME", ".cache");
}

// HOME is required before user-dirs.dirs is read, so without HOME the call fails even when the
// file names an absolute path.
std::expected<std::filesystem::path, std::string> documents_folder() {
    if (auto from_env = absolute_from_env("XDG_DOCUMENTS_DIR"))
        return from_env;
    auto base = home();
    if (!base)
        return base;
    // A missing config folder, an unreadable file and a missing entry all fall through to
    // HOME/Documents.
    if (const auto config = xdg_folder("XDG_CONFIG_HOME", ".config"))
        if (const auto text = read_whole_file(*config / "user-dirs.dirs", max_user_dirs_file_bytes))
            if (auto named = user_dir_from(*text, "XDG_DOCUMENTS_DIR", *base))
                return std::move(*named);
    return *base / "Documents";
}

} // namespace nox::platform
