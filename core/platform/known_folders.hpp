#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace nox::platform {

// The roaming application-data folder (the parent of the application's data folder).
std::expected<std::filesystem::path, std::string> roaming_data_folder();
// The local application cache folder (parent of the application's cache folder).
std::expected<std::filesystem::path, std::string> local_cache_folder();
// The user's documents folder: $XDG_DOCUMENTS_DIR, else the one named in the user-dirs.dirs
// file of the configuration folder (often localised, "~/Документы"), else ~/Documents.
std::expected<std::filesystem::path, std::string> documents_folder();

} // namespace nox::platform
