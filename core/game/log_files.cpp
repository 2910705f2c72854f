#include "game/log_files.hpp"

#include "support/ascii.hpp"

namespace nox::game {

namespace fs = std::filesystem;

namespace {

constexpr int max_folder_depth = 3;

void collect(const fs::path& folder, int depth, std::vector<fs::path>& out) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error)) {
        const auto& entry = *it;
        std::error_code type_error;
        if (entry.is_directory(type_error)) {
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
    return (lower.starts_with("application") || lower.starts_with("notifications")) &&
           lower.ends_with(".log");
}

std::vector<fs::path> find_log_files(const std::vector<fs::path>& directories) {
    std::vector<fs::path> out;
    for (const auto& directory : directories)
        collect(directory, 0, out);
    return out;
}

} // namespace nox::game
