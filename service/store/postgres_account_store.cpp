/*
 * Keeps accounts, sign-in sessions, failed sign-in records and verified activities in PostgreSQL
 * tables that `schema` creates. `open_postgres_account_store` applies the schema through the pool
 * before it builds the store, so every method can assume the tables exist. Most methods borrow a
 * pooled connection for a single statement through `pool_->execute`. `add_failure` instead runs a
 * delete and an insert in one transaction. `account_from` and `one_account` turn a result into an
 * `AccountRecord` by reading the columns in `account_columns` order, and `done` reduces a result
 * to success or its error text.
 */
#include "accounts/account_store.hpp"
#include "store/postgres_connection.hpp"

#include <fmt/format.h>

namespace nox::service {

namespace {

// Every statement uses IF NOT EXISTS, so the list can run again at each start. The UNIQUE
// `email_key` is the conflict that `create_account` relies on, and the four-column primary key of
// `verified_activities` makes a repeated activity the conflict that `add_verified_activity`
// ignores. ON DELETE CASCADE removes an account's sessions and activities along with it.
constexpr const char* schema[] = {
    R"SQL(CREATE TABLE IF NOT EXISTS accounts (
    id BIGSERIAL PRIMARY KEY,
    email TEXT NOT NULL,
    email_key TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    role TEXT NOT NULL,
    email_verified BOOLEAN NOT NULL DEFAULT false,
    created_at BIGINT NOT NULL
))SQL",
    R"SQL(CREATE TABLE IF NOT EXISTS account_sessions (
    token_hash TEXT PRIMARY KEY,
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL,
    device_name TEXT NOT NULL,
    created_at BIGINT NOT NULL,
    expires_at BIGINT NOT NULL,
    revoked_at BIGINT
))SQL",
    R"SQL(CREATE TABLE IF NOT EXISTS sign_in_failures (
    key TEXT NOT NULL,
    failed_at BIGINT NOT NULL
))SQL",
    "CREATE INDEX IF NOT EXISTS sign_in_failures_by_key ON sign_in_failures (key, failed_at)",
    R"SQL(CREATE TABLE IF NOT EXISTS verified_activities (
    account_id BIGINT NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    value BIGINT NOT NULL,
    occurred_at BIGINT NOT NULL,
    evidence_hash TEXT NOT NULL,
    received_at BIGINT NOT NULL,
    PRIMARY KEY (account_id, kind, entity_id, value)
))SQL",
};

// Shared by `find_account` and `session_account`, the latter joining `account_sessions`; the order
// must match the indices 0 to 5 that `account_from` reads.
constexpr const char* account_columns =
    "accounts.id, email, display_name, password_hash, role, email_verified";

// Reads only row 0, so the caller must first check that at least one row exists; column 5 is true
// only for the text "t".
AccountRecord account_from(const PgResult& rows) {
    return {rows.integer(0, 0),           std::string(rows.text(0, 1)),
            std::string(rows.text(0, 2)), std::string(rows.text(0, 3)),
            std::string(rows.text(0, 4)), rows.boolean(0, 5)};
}

// Three outcomes: the error text, an empty optional when no row matched, or the first row's
// account. `email_key` is UNIQUE and `token_hash` is a primary key, so both callers match at most
// one row.
std::expected<std::optional<AccountRecord>, std::string>
one_account(std::expected<PgResult, std::string> rows) {
    if (!rows)
        return std::unexpected(rows.error());
    if (rows->rows() == 0)
        return std::optional<AccountRecord>{};
    return account_from(*rows);
}

// Keeps only success or failure and discards any rows.
std::expected<void, std::string> done(const std::expected<PgResult, std::string>& result) {
    if (!result)
        return std::unexpected(result.error());
    return {};
}

class PostgresAccountStore final : public AccountStore {
  public:
    explicit PostgresAccountStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)) {}

    std::expected<std::optional<AccountRecord>, std::string>
    find_account(std::string_view email_key) override {
        return one_account(pool_->execute(
            fmt::format("SELECT {} FROM accounts WHERE email_key = $1", account_columns),
            {email_key}));
    }

    // An `email_key` already taken gives an empty optional rather than an error, because ON
    // CONFLICT DO NOTHING returns no row. The record is built from the inputs plus the generated
    // id, with `email_verified` false as the column default sets it.
    std::expected<std::optional<AccountRecord>, std::string>
    create_account(const NewAccount& account) override {
        auto inserted = pool_->execute(
            "INSERT INTO accounts (email, email_key, display_name, password_hash, role, "
            "created_at) VALUES ($1, $2, $3, $4, $5, $6) ON CONFLICT (email_key) DO NOTHING "
            "RETURNING id",
            {account.email, account.email_key, account.display_name, account.password_hash,
             account.role, account.created_at});
        if (!inserted)
            return std::unexpected(inserted.error());
        if (inserted->rows() == 0)
            return std::optional<AccountRecord>{};
        return AccountRecord{inserted->integer(0, 0), account.email, account.display_name,
                             account.password_hash,   account.role,  false};
    }

    // False when no account has that `email_key`; the count comes from the command tag.
    std::expected<bool, std::string> set_role(std::string_view email_key,
                                              std::string_view role) override {
        auto updated =
            pool_->execute("UPDATE accounts SET role = $1 WHERE email_key = $2", {role, email_key});
        if (!updated)
            return std::unexpected(updated.error());
        return updated->affected_rows() > 0;
    }

    std::expected<void, std::string> add_session(const NewSession& session) override {
        return done(pool_->execute(
            "INSERT INTO account_sessions (token_hash, account_id, device_id, device_name, "
            "created_at, expires_at) VALUES ($1, $2, $3, $4, $5, $6)",
            {session.token_hash, session.account_id, session.device_id, session.device_name,
             session.created_at, session.expires_at}));
    }

    // A session counts only while unrevoked and while `expires_at` is strictly greater than `now`:
    // with `expires_at` 100 and `now` 100, no account is found.
    std::expected<std::optional<AccountRecord>, std::string>
    session_account(std::string_view token_hash, std::int64_t now) override {
        return one_account(pool_->execute(
            fmt::format("SELECT {} FROM account_sessions JOIN accounts ON accounts.id = "
                        "account_sessions.account_id WHERE token_hash = $1 AND revoked_at IS "
                        "NULL AND expires_at > $2",
                        account_columns),
            {token_hash, now}));
    }

    // `revoked_at IS NULL` keeps the first revocation time. Revoking again, or revoking an unknown
    // token, succeeds and changes nothing.
    std::expected<void, std::string> revoke_session(std::string_view token_hash,
                                                    std::int64_t now) override {
        return done(pool_->execute("UPDATE account_sessions SET revoked_at = $1 WHERE token_hash "
                                   "= $2 AND revoked_at IS NULL",
                                   {now, token_hash}));
    }

    // count(*) always yields exactly one row, so reading row 0 is valid even when nothing matches.
    // Only failures strictly after `since` are counted.
    std::expected<std::int64_t, std::string> failures_since(std::string_view key,
                                                            std::int64_t since) override {
        auto counted = pool_->execute(
            "SELECT count(*) FROM sign_in_failures WHERE key = $1 AND failed_at > $2",
            {key, since});
        if (!counted)
            return std::unexpected(counted.error());
        return counted->integer(0, 0);
    }

    // Prunes this key's old failures before recording the new one, in one transaction so that both
    // happen or neither does. With `forget_before` 50 and stored failures at 40 and 60, the one at
    // 40 is deleted and 60 stays beside the new `at`. The lambda captures by reference, which
    // holds because `transaction` calls it before returning.
    std::expected<void, std::string> add_failure(std::string_view key, std::int64_t at,
                                                 std::int64_t forget_before) override {
        return pool_->transaction(
            [&](PgConnection& connection) -> std::expected<void, std::string> {
                if (auto forgotten = connection.execute(
                        "DELETE FROM sign_in_failures WHERE key = $1 AND failed_at <= $2",
                        {key, forget_before});
                    !forgotten)
                    return std::unexpected(forgotten.error());
                return done(connection.execute(
                    "INSERT INTO sign_in_failures (key, failed_at) VALUES ($1, $2)", {key, at}));
            });
    }

    std::expected<void, std::string> clear_failures(std::string_view key) override {
        return done(pool_->execute("DELETE FROM sign_in_failures WHERE key = $1", {key}));
    }

    // True when a new row was stored, false when the same account, kind, entity and value were
    // already recorded.
    std::expected<bool, std::string>
    add_verified_activity(const VerifiedActivity& activity) override {
        auto inserted = pool_->execute(
            "INSERT INTO verified_activities (account_id, kind, entity_id, value, occurred_at, "
            "evidence_hash, received_at) VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT DO "
            "NOTHING",
            {activity.account_id, activity.kind, activity.entity_id, activity.value,
             activity.occurred_at, activity.evidence_hash, activity.received_at});
        if (!inserted)
            return std::unexpected(inserted.error());
        return inserted->affected_rows() > 0;
    }

  private:
    std::shared_ptr<PgPool> pool_;
};

} // namespace

// The schema must apply before a store exists; if it fails, only the error is returned.
std::expected<std::unique_ptr<AccountStore>, std::string>
open_postgres_account_store(std::shared_ptr<PgPool> pool) {
    if (auto applied = pool->apply_schema(schema); !applied)
        return std::unexpected(applied.error());
    return std::make_unique<PostgresAccountStore>(std::move(pool));
}

} // namespace nox::service
