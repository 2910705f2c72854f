#include "game/log_files.hpp"

#include "support/ascii.hpp"

#include <unordered_set>

namespace nox::game {

namespace fs = std::filesystem;

namespace {

constexpr int max_folder_depth = 3;

// Where a symbolic link leads, so that a file reached through a link ("Logs/latest" to the
// newest session's folder) has the same path as when reached directly.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    auto real = fs::canonical(path, error);
    return error ? path : real;
}

fs::path resolved(const fs::directory_entry& entry) {
    std::error_code error;
    return entry.is_symlink(error) ? resolved(entry.path()) : entry.path();
}

void collect(const fs::path& folder, int depth, std::vector<fs::path>& out) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const auto& entry = *it;
        std::error_code type_error;
        if (entry.is_directory(type_error)) {
            if (depth < max_folder_depth)
                collect(resolved(entry), depth + 1, out);
        } else if (is_log_file_name(entry.path().filename().native())) {
            out.push_back(resolved(entry));
        }
    }
}

} // namespace

bool is_log_file_name(std::string_view name) {
    const std::string lower = ascii_lower(name);
    return (lower.starts_with("application") || lower.starts_with("notifications")) &&
           lower.ends_with(".log");
}

std::vector<fs::path> find_log_files(const std::vector<fs::path>& directories) {
    std::vector<fs::path> found;
    for (const auto& directory : directories)
        collect(resolved(directory), 0, found);
    // Each file once, where it was first listed.
    std::vector<fs::path> out;
    std::unordered_set<std::string> seen;
    for (auto& file : found)
        if (seen.insert(file.native()).second)
            out.push_back(std::move(file));
    return out;
}

} // namespace nox::game
