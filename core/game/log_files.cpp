/*
 * Finds game log files under a list of folders by walking each one with error-code directory
 * iteration and keeping entries whose names pass is_log_file_name. A folder that cannot be opened
 * or read ends only its own walk. Nothing is returned below three levels under each given
 * directory.
 */
#include "game/log_files.hpp"

#include "support/ascii.hpp"

namespace nox::game {

namespace fs = std::filesystem;

namespace {

constexpr int max_folder_depth = 3;

void collect(const fs::path& folder, int depth, std::vector<fs::path>& out) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    // The first iteration error ends this folder's loop, and entries already collected stay in
    // out.
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const auto& entry = *it;
        std::error_code type_error;
        if (entry.is_directory(type_error)) {
            // The given directory is depth 0, so subfolders are entered down to depth 3.
            if (depth < max_folder_depth)
                collect(entry.path(), depth + 1, out);
        } else if (is_log_file_name(entry.path().filename().native())) {
            out.push_back(entry.path());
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
    // "2024.05.13_15-58-27_0.14.6.0.29862 application_000.log" fails as a whole, but its last word
    // "application_000.log" passes.
    return is_game_log_word(whole) ||
           (last_space != std::string_view::npos && is_game_log_word(whole.substr(last_space + 1)));
}

std::vector<fs::path> find_log_files(const std::vector<fs::path>& directories) {
    std::vector<fs::path> out;
    for (const auto& directory : directories)
        collect(directory, 0, out);
    return out;
}

} // namespace nox::game
