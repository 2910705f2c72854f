#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace nox::platform {

// A string value of a key under HKEY_LOCAL_MACHINE, as UTF-8. Plain, expandable (references
// left unexpanded) and multi-strings are accepted; trailing NULs are removed and a
// multi-string's separators become line feeds. Any other type, or a missing key or value, is
// an error.
std::expected<std::string, std::string> read_machine_registry_string(std::string_view key,
                                                                     std::string_view value);

// A Windows path as programs store it in the registry ("C:\Games\EFT"), as a path of this system.
std::expected<std::filesystem::path, std::string> path_from_windows(std::string_view windows_path);

} // namespace nox::platform
