#pragma once

#include "support/json_text.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace nox::game {

// The file in the application's data folder that holds the log folder the user chose.
inline constexpr std::string_view configured_directory_file_name = "game-log-directory.json";

// The folder named by the configured-directory file, when the file holds one JSON string
// (white space after it only) naming an existing directory.
std::optional<std::filesystem::path>
read_configured_directory(const std::filesystem::path& config_file);

// The folders the log watcher follows: "Logs" below the game's install location from both
// uninstall keys of the registry, plus the configured folder; existing directories only,
// sorted, without duplicates. Looked up afresh on each call.
std::vector<std::filesystem::path> candidate_directories(const std::filesystem::path& config_file);

// Stores the canonical form of `directory` (trimmed) in the configured-directory file, or
// removes the file when `directory` is absent or blank.
std::expected<void, std::string>
set_configured_directory(const std::filesystem::path& config_file,
                         const std::optional<std::string>& directory);

// The status record: {configuredDirectory, directories, files}.
json::object game_log_status(const std::filesystem::path& config_file);

// A path as text, with bytes that are not UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

} // namespace nox::game
