#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace nox::auth {

// The account session: one access token in the desktop's secret store and nowhere else. Each
// operation goes to the store; nothing is cached, so every command sees the current state.

inline constexpr std::size_t min_token_bytes = 32;
inline constexpr std::size_t max_token_bytes = 512;

inline constexpr std::string_view invalid_token_length_text = "session token length is invalid";

bool valid_token(std::string_view token);

// The stored token when there is one that passes the length rule. Anything else, a store that
// cannot be read included, is "signed out" and reported as nothing.
std::optional<std::string> read_session();

// Replaces the stored token; a token outside 32..512 bytes is refused and nothing is stored.
std::expected<void, std::string> store_session(std::string_view token);

// Removes the token; a session that is already gone counts as success.
std::expected<void, std::string> delete_session();

} // namespace nox::auth
