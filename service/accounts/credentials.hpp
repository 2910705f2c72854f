#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace nox::service {

// Argon2id through libsodium. The hash string carries its parameters and a random salt of its
// own, so every account has its own salt and stronger settings apply to new hashes only.
struct PasswordHashing {
    std::uint64_t operations;
    std::size_t memory_bytes;

    // libsodium's interactive setting: what a sign-in of a person can afford.
    static PasswordHashing interactive();
    // The cheapest the algorithm allows; for tests and benchmarks that are not about the hash.
    static PasswordHashing minimal();
};

std::string hash_password(std::string_view password, const PasswordHashing& hashing);
bool password_matches(std::string_view password_hash, std::string_view password);

// A new session token: 256 random bits, URL-safe Base64 without padding (43 characters).
std::string new_session_token();
// `bytes` random bytes in lower-case hexadecimal: names that must not repeat.
std::string random_hex(std::size_t bytes);
// SHA-256 in lower-case hexadecimal; what the store keeps of a session token.
std::string sha256_hex(std::string_view text);
inline std::string session_token_hash(std::string_view token) {
    return sha256_hex(token);
}

} // namespace nox::service
