#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nox::platform {

// Where one secret lives in the user's secret store: the pair of names that identifies it.
struct SecretAddress {
    std::string_view service;
    std::string_view user;
};

// The secret at `address`; nothing when there is none. Failures of the store (none running,
// locked, refused) are errors with the store's own text.
std::expected<std::optional<std::string>, std::string> read_secret(const SecretAddress& address);

// Writes the secret at `address`, replacing an earlier one. `label` is what the desktop's
// keyring manager shows for it.
std::expected<void, std::string> write_secret(const SecretAddress& address, std::string_view label,
                                              std::string_view secret);

// Deletes the secret at `address`; a missing one is not an error.
std::expected<void, std::string> delete_secret(const SecretAddress& address);

} // namespace nox::platform
