#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// The Wine side of the registry facility: Wine keeps HKEY_LOCAL_MACHINE as text in the
// prefix's system.reg and maps drive letters through the prefix's dosdevices folder.
namespace nox::platform::wine {

// The prefix: $WINEPREFIX when set to an absolute path, else ~/.wine.
std::expected<std::filesystem::path, std::string> prefix();

// Finds `value` of `key` (relative to the file's root, case-insensitive) in the text of a
// registry file and decodes it as read_machine_registry_string does.
std::expected<std::string, std::string>
find_string_value(std::string_view file_text, std::string_view key, std::string_view value);

// "C:\a\b" as <prefix>/dosdevices/c:/a/b; the extended-length prefix "\\?\" is accepted.
std::expected<std::filesystem::path, std::string> map_path(const std::filesystem::path& prefix,
                                                           std::string_view windows_path);

} // namespace nox::platform::wine
