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
    if (!lower.ends_with(".log"))
        return false;
    const auto is_game_log_word = [](std::string_view word) {
        return word.starts_with("application") || word.starts_with("notifications") ||
               word.starts_with("push-notifications");
    };
    // The game puts the date and its version in front of each name, separated by a space:
    // "2024.05.13_15-58-27_0.14.6.0.29862 application_000.log".
    const std::string_view whole = lower;
    const auto last_space = whole.rfind(' ');
    return is_game_log_word(whole) ||
           (last_space != std::string_view::npos && is_game_log_word(whole.substr(last_space + 1)));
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
