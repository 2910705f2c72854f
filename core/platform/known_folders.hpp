#pragma once

#include <expected>
#include <filesystem>
#include <string>

namespace nox::platform {

// The roaming application-data folder (the parent of the application's data folder).
std::expected<std::filesystem::path, std::string> roaming_data_folder();
// The local application cache folder (parent of the application's cache folder).
std::expected<std::filesystem::path, std::string> local_cache_folder();
// The user's documents folder.
std::expected<std::filesystem::path, std::string> documents_folder();
// The user's profile (home) folder.
std::expected<std::filesystem::path, std::string> user_profile_folder();

} // namespace nox::platform
