/*
 * Finds the folders whose game logs are followed and stores the user's own choice of one.
 * candidate_directories reads the install location under both uninstall keys, keeps each Logs
 * folder below it in canonical form when it is a real directory, then adds the folder named in the
 * JSON config file. set_configured_directory writes that file through a partial file and a rename.
 * game_log_status reports both, with the count of log files found in them.
 */
#include "game/game_location.hpp"

#include "game/log_files.hpp"
#include "platform/registry.hpp"
#include "support/ascii.hpp"
#include "support/files.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace nox::game {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view uninstall_keys[] = {
    "SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EscapeFromTarkov",
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\EscapeFromTarkov",
};

// The file holds one path as a JSON string.
constexpr std::size_t max_configured_directory_file_bytes = 64 * 1024;

// Sorts, then drops adjacent duplicates, so equal paths appear once; paths compare element by
// element, not by what they resolve to.
void sort_unique(std::vector<fs::path>& paths) {
    std::ranges::sort(paths);
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
}

// A real directory, not a link to one.
bool is_plain_directory(const fs::path& path) {
    std::error_code error;
    // symlink_status does not follow a final link, so a link to a directory is refused; an error
    // gives a status that is not a directory.
    return fs::is_directory(fs::symlink_status(path, error));
}

} // namespace

std::string path_text(const fs::path& path) {
    return utf8_lossy(path.native());
}

std::optional<fs::path> read_configured_directory(const fs::path& config_file) {
    const auto content = read_whole_file(config_file, max_configured_directory_file_bytes);
    if (!content)
        return std::nullopt;
    std::error_code error;
    // Parse errors and any value other than a string, such as an array or a number, give no
    // folder.
    const json::value parsed = json::parse(*content, error);
    if (error || !parsed.is_string())
        return std::nullopt;
    fs::path directory(std::string(parsed.get_string()));
    if (!fs::is_directory(directory, error))
        return std::nullopt;
    return directory;
}

std::vector<fs::path> candidate_directories(const fs::path& config_file) {
    std::vector<fs::path> out;
    for (const auto key : uninstall_keys) {
        // A missing key or value, or one that gives no host path, skips that key.
        const auto location = platform::read_machine_registry_string(key, "InstallLocation");
        if (!location)
            continue;
        const auto install = platform::path_from_windows(*location);
        if (!install)
            continue;
        // Canonical like the configured folder, so that one folder named both ways is listed once.
        const fs::path logs = *install / "Logs";
        std::error_code error;
        // canonical resolves links, so the link test is made on the Logs entry itself; a Logs that
        // is a link is dropped even though it resolves.
        if (auto canonical = fs::canonical(logs, error); !error && is_plain_directory(logs))
            out.push_back(std::move(canonical));
    }
    sort_unique(out);
    if (auto configured = read_configured_directory(config_file))
        out.push_back(std::move(*configured));
    // Sorted and deduplicated again after the configured folder joins, so one equal to a registry
    // folder is listed once.
    sort_unique(out);
    return out;
}

std::expected<void, std::string>
set_configured_directory(const fs::path& config_file, const std::optional<std::string>& directory) {
    // An absent value and one of ASCII white space only both count as blank.
    const std::string_view trimmed = directory ? trim_ascii_space(*directory) : std::string_view();
    std::error_code error;
    if (trimmed.empty()) {
        fs::remove(config_file, error);
        if (error)
            return std::unexpected(error.message());
        return {};
    }
    // The system cuts a path at a NUL; what is cut off would be lost without a word.
    if (trimmed.find('\0') != std::string_view::npos)
        return std::unexpected("logs_directory_not_found");
    // canonical fails on a path that does not exist, which gives the same refusal as a path that
    // is not a directory.
    const fs::path canonical = fs::canonical(fs::path(std::string(trimmed)), error);
    if (error || !fs::is_directory(canonical, error))
        return std::unexpected("logs_directory_not_found");

    // Written beside and renamed over, so the watcher reads either the old or the new file.
    std::string text;
    // One JSON string of the path, the form read_configured_directory accepts.
    append_json_string(text, path_text(canonical));
    fs::path partial = config_file;
    partial += ".partial";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        if (!out || !out.write(text.data(), static_cast<std::streamsize>(text.size())) ||
            !out.flush()) {
            // errno is read before remove, which could change it.
            const std::string reason = std::strerror(errno);
            fs::remove(partial, error);
            return std::unexpected(reason);
        }
    }
    // rename replaces an existing config file in one step; on failure the partial file is removed
    // and the rename's message returned.
    fs::rename(partial, config_file, error);
    if (error) {
        const std::string reason = error.message();
        // The message is copied first because this remove reuses error.
        fs::remove(partial, error);
        return std::unexpected(reason);
    }
    return {};
}

json::object game_log_status(const fs::path& config_file) {
    const auto directories = candidate_directories(config_file);
    json::array listed;
    for (const auto& directory : directories)
        listed.emplace_back(path_text(directory));
    const auto configured = read_configured_directory(config_file);
    return {
        {"configuredDirectory", configured ? json::value(path_text(*configured)) : json::value()},
        {"directories", std::move(listed)},
        {"files", static_cast<std::uint64_t>(find_log_files(directories).size())},
    };
}

} // namespace nox::game
