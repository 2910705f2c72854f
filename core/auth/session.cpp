/*
 * Keeps the session token under one fixed secret-store address and applies the 32..512 byte rule
 * in both directions. store_session refuses a bad length before writing. read_session treats a
 * failed read, an absent secret and a stored value of bad length alike, as no session.
 */
#include "auth/session.hpp"

#include "platform/secret_store.hpp"

namespace nox::auth {

namespace {

constexpr platform::SecretAddress session_address{"com.nox.raidmate", "web-account-session"};
constexpr std::string_view session_label = "NOX Kestrel Raidmate account session";

} // namespace

bool valid_token(std::string_view token) {
    return token.size() >= min_token_bytes && token.size() <= max_token_bytes;
}

std::optional<std::string> read_session() {
    auto stored = platform::read_secret(session_address);
    if (!stored || !*stored || !valid_token(**stored))
        return std::nullopt;
    return std::move(**stored);
}

std::expected<void, std::string> store_session(std::string_view token) {
    if (!valid_token(token))
        return std::unexpected(std::string(invalid_token_length_text));
    return platform::write_secret(session_address, session_label, token);
}

std::expected<void, std::string> delete_session() {
    return platform::delete_secret(session_address);
}

} // namespace nox::auth
