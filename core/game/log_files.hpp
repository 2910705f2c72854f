#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

namespace nox::game {

// A game log: the name, ASCII letters lower-cased, ends with ".log", and the whole name or its
// last space-separated word begins with "application", "notifications" or "push-notifications".
bool is_log_file_name(std::string_view name);

// The log files in each directory and up to three folder levels below it, in directory-listing
// order, directories in the given order. Unreadable folders are skipped.
std::vector<std::filesystem::path>
find_log_files(const std::vector<std::filesystem::path>& directories);

} // namespace nox::game
