#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>

// The Wine side of the registry facility: Wine keeps HKEY_LOCAL_MACHINE as text in the
// prefix's system.reg and maps drive letters through the prefix's dosdevices folder.
namespace nox::platform::wine {

// The prefix: $WINEPREFIX when set to an absolute path, else ~/.wine.
std::expected<std::filesystem::path, std::string> prefix();

// The text of a registry file with its keys located in one pass, so that looking up a value
// reads only the lines of its key.
class RegistryText {
  public:
    explicit RegistryText(std::string text);

    // `value` of `key` (relative to the file's root, case-insensitive), decoded as
    // read_machine_registry_string does.
    std::expected<std::string, std::string> find_string_value(std::string_view key,
                                                              std::string_view value) const;

  private:
    std::string text_;
    // ASCII-lower-cased key name -> where its value lines begin.
    std::unordered_map<std::string, std::size_t> keys_;
};

// "C:\a\b" as <prefix>/dosdevices/c:/a/b; the extended-length prefix "\\?\" is accepted.
std::expected<std::filesystem::path, std::string> map_path(const std::filesystem::path& prefix,
                                                           std::string_view windows_path);

} // namespace nox::platform::wine
