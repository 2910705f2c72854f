#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace nox::service {

class PgPool;

struct AccountRecord {
    std::int64_t id = 0;
    std::string email; // as typed at sign-up
    std::string display_name;
    std::string password_hash; // libsodium's Argon2id string: parameters, salt and digest
    std::string role;          // "member", "editor" or "admin"
    bool email_verified = false;
};

struct NewAccount {
    std::string email;
    std::string email_key; // the e-mail folded for comparison; unique
    std::string display_name;
    std::string password_hash;
    std::string role;
    std::int64_t created_at = 0;
};

struct NewSession {
    std::string token_hash; // the token itself is never stored
    std::int64_t account_id = 0;
    std::string device_id;
    std::string device_name;
    std::int64_t created_at = 0;
    std::int64_t expires_at = 0;
};

struct VerifiedActivity {
    std::int64_t account_id = 0;
    std::string kind;
    std::string entity_id;
    std::int64_t value = 0;
    std::int64_t occurred_at = 0;
    std::string evidence_hash;
    std::int64_t received_at = 0;
};

// Where the service keeps accounts, sessions and failed sign-in attempts. Every instance of the
// service on the same storage sees the same state, the attempt counts included.
class AccountStore {
  public:
    virtual ~AccountStore() = default;

    virtual std::expected<std::optional<AccountRecord>, std::string>
    find_account(std::string_view email_key) = 0;

    // Nothing when an account with the same e-mail key exists.
    virtual std::expected<std::optional<AccountRecord>, std::string>
    create_account(const NewAccount& account) = 0;

    // False when there is no such account.
    virtual std::expected<bool, std::string> set_role(std::string_view email_key,
                                                      std::string_view role) = 0;

    virtual std::expected<void, std::string> add_session(const NewSession& session) = 0;

    // The account of a session that is neither expired at `now` nor revoked.
    virtual std::expected<std::optional<AccountRecord>, std::string>
    session_account(std::string_view token_hash, std::int64_t now) = 0;

    virtual std::expected<void, std::string> revoke_session(std::string_view token_hash,
                                                            std::int64_t now) = 0;

    // Failed sign-ins under `key` (an account or an address) since `since`.
    virtual std::expected<std::int64_t, std::string> failures_since(std::string_view key,
                                                                    std::int64_t since) = 0;
    // Records one at `at`, forgetting those of `key` older than `forget_before`.
    virtual std::expected<void, std::string> add_failure(std::string_view key, std::int64_t at,
                                                         std::int64_t forget_before) = 0;
    virtual std::expected<void, std::string> clear_failures(std::string_view key) = 0;

    // False when the account already reported the same kind, entity and value.
    virtual std::expected<bool, std::string>
    add_verified_activity(const VerifiedActivity& activity) = 0;
};

// Accounts in the service's SQLite data file, beside the world (own tables, own connection).
std::expected<std::unique_ptr<AccountStore>, std::string>
open_sqlite_account_store(const std::filesystem::path& file);

// Accounts in a PostgreSQL database, shared by every instance of the service that uses it.
std::expected<std::unique_ptr<AccountStore>, std::string>
open_postgres_account_store(std::shared_ptr<PgPool> pool);

} // namespace nox::service
