/*
 * Wraps libsodium for the account code: it makes Argon2id password hashes in libsodium's
 * self-describing string form and checks passwords against them, draws random session tokens and
 * hex names, and computes SHA-256 digests in hex. Every function first calls ensure_sodium, so
 * callers need no start-up step and may call in any order from any thread. Each result is copied
 * into a std::string from a fixed-size, NUL-terminated buffer.
 */
#include "accounts/credentials.hpp"

#include <array>
#include <sodium.h>
#include <stdexcept>
#include <vector>

namespace nox::service {

namespace {

void ensure_sodium() {
    // Idempotent and thread-safe; fails only without a source of randomness.
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium cannot start");
}

} // namespace

// libsodium's interactive preset for operations and memory.
PasswordHashing PasswordHashing::interactive() {
    return {crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE};
}

PasswordHashing PasswordHashing::minimal() {
    return {crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN};
}

// The salt is random on each call, so hashing the same password twice gives different strings, and
// both still verify.
std::string hash_password(std::string_view password, const PasswordHashing& hashing) {
    ensure_sodium();
    std::array<char, crypto_pwhash_STRBYTES> text{};
    // The hash string records the algorithm and these settings, so password_matches needs no
    // PasswordHashing and older hashes keep verifying after the settings change.
    if (crypto_pwhash_str_alg(text.data(), password.data(), password.size(), hashing.operations,
                              hashing.memory_bytes, crypto_pwhash_ALG_ARGON2ID13) != 0)
        throw std::runtime_error("not enough memory to hash the password");
    return text.data();
}

bool password_matches(std::string_view password_hash, std::string_view password) {
    ensure_sodium();
    const std::string hash(password_hash); // the function needs its terminating NUL
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string new_session_token() {
    ensure_sodium();
    std::array<unsigned char, 32> bits{};
    randombytes_buf(bits.data(), bits.size());
    // The encoded length includes room for the terminating NUL, so 32 bytes give 43 characters of
    // text plus the NUL that text.data() stops at.
    std::array<char, sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)>
        text{};
    sodium_bin2base64(text.data(), text.size(), bits.data(), bits.size(),
                      sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    return text.data();
}

std::string random_hex(std::size_t bytes) {
    ensure_sodium();
    std::vector<unsigned char> bits(bytes);
    randombytes_buf(bits.data(), bits.size());
    // Two hex digits per byte plus the NUL that sodium_bin2hex writes; for 16 bytes that is a
    // 33-character buffer, which pop_back trims to 32 digits.
    std::string hex(bytes * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bits.data(), bits.size());
    hex.pop_back();
    return hex;
}

std::string sha256_hex(std::string_view text) {
    ensure_sodium();
    // The digest is 32 bytes and is returned as 64 lower-case hex digits.
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(text.data()),
                       text.size());
    std::array<char, crypto_hash_sha256_BYTES * 2 + 1> hex{};
    sodium_bin2hex(hex.data(), hex.size(), digest.data(), digest.size());
    return hex.data();
}

} // namespace nox::service
