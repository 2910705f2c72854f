/*
 * Stores user accounts, sign-in sessions, failed sign-ins and verified activities in one SQLite
 * file. open_sqlite_account_store opens the file with the schema and wraps the connection in
 * SqliteAccountStore. Each of its methods prepares one statement, binds its parameters in order
 * and steps it under one mutex. Reads go through one_account, which maps the first row to an
 * AccountRecord, and single-statement writes share change. Several results come from
 * sqlite3_changes or the last rowid, so the step and that read must happen within the same lock
 * hold.
 */
#include "accounts/account_store.hpp"
#include "store/sqlite_file.hpp"

#include <fmt/format.h>
#include <mutex>
#include <sqlite3.h>

namespace nox::service {

namespace {

using Connection = SqliteConnection;
using Query = SqliteQuery;

// foreign_keys is turned on here for the connection, so deleting an account cascades to its
// sessions and verified activities. email_key is the unique lookup key, while email keeps the
// address as given. The primary key of verified_activities is what makes a repeated activity a
// no-op.
constexpr const char* schema = R"SQL(
PRAGMA foreign_keys=ON;
CREATE TABLE IF NOT EXISTS accounts (
    id INTEGER PRIMARY KEY,
    email TEXT NOT NULL,
    email_key TEXT NOT NULL UNIQUE,
    display_name TEXT NOT NULL,
    password_hash TEXT NOT NULL,
    role TEXT NOT NULL,
    email_verified INTEGER NOT NULL DEFAULT 0,
    created_at INTEGER NOT NULL
) STRICT;
CREATE TABLE IF NOT EXISTS account_sessions (
    token_hash TEXT PRIMARY KEY,
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    device_id TEXT NOT NULL,
    device_name TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL,
    revoked_at INTEGER
) STRICT;
CREATE TABLE IF NOT EXISTS sign_in_failures (
    key TEXT NOT NULL,
    failed_at INTEGER NOT NULL
) STRICT;
CREATE INDEX IF NOT EXISTS sign_in_failures_by_key ON sign_in_failures (key, failed_at);
CREATE TABLE IF NOT EXISTS verified_activities (
    account_id INTEGER NOT NULL REFERENCES accounts(id) ON DELETE CASCADE,
    kind TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    value INTEGER NOT NULL,
    occurred_at INTEGER NOT NULL,
    evidence_hash TEXT NOT NULL,
    received_at INTEGER NOT NULL,
    PRIMARY KEY (account_id, kind, entity_id, value)
) STRICT;
)SQL";

// account_from reads these six columns by position, so the order must match it. id is written as
// accounts.id so the list also works in session_account's join.
constexpr const char* account_columns =
    "accounts.id, email, display_name, password_hash, role, email_verified";

AccountRecord account_from(sqlite3_stmt* row) {
    // email_verified is stored as an integer, and any non-zero value reads as true.
    return {sqlite3_column_int64(row, 0), column_text(row, 1), column_text(row, 2),
            column_text(row, 3),          column_text(row, 4), sqlite3_column_int(row, 5) != 0};
}

class SqliteAccountStore final : public AccountStore {
  public:
    explicit SqliteAccountStore(Connection db) : db_(std::move(db)) {}

    std::expected<std::optional<AccountRecord>, std::string>
    find_account(std::string_view email_key) override {
        std::lock_guard lock(mutex_);
        // An unknown email key gives an empty optional, not an error.
        Query query(
            db_.get(),
            fmt::format("SELECT {} FROM accounts WHERE email_key = ?", account_columns).c_str());
        return one_account(query.bind(email_key));
    }

    std::expected<std::optional<AccountRecord>, std::string>
    create_account(const NewAccount& account) override {
        std::lock_guard lock(mutex_);
        Query insert(db_.get(), "INSERT INTO accounts (email, email_key, display_name, "
                                "password_hash, role, created_at) VALUES (?, ?, ?, ?, ?, ?) "
                                "ON CONFLICT (email_key) DO NOTHING");
        insert.bind(account.email)
            .bind(account.email_key)
            .bind(account.display_name)
            .bind(account.password_hash)
            .bind(account.role)
            .bind(account.created_at);
        if (insert.step() != SQLITE_DONE)
            return std::unexpected(insert.failure("cannot create the account"));
        // ON CONFLICT DO NOTHING means a taken email_key changes no rows, which is answered as an
        // empty optional rather than an error.
        if (sqlite3_changes(db_.get()) == 0)
            return std::optional<AccountRecord>{};
        // The record is built from the input, not read back. Its id is the new rowid and
        // email_verified is false, matching the column default. The held mutex keeps another
        // insert from moving the connection's last rowid in between.
        return AccountRecord{sqlite3_last_insert_rowid(db_.get()),
                             account.email,
                             account.display_name,
                             account.password_hash,
                             account.role,
                             false};
    }

    std::expected<bool, std::string> set_role(std::string_view email_key,
                                              std::string_view role) override {
        std::lock_guard lock(mutex_);
        Query update(db_.get(), "UPDATE accounts SET role = ? WHERE email_key = ?");
        if (update.bind(role).bind(email_key).step() != SQLITE_DONE)
            return std::unexpected(update.failure("cannot change the role"));
        // True when an account with that key exists; sqlite3_changes counts a matched row even if
        // its role was already the same.
        return sqlite3_changes(db_.get()) > 0;
    }

    std::expected<void, std::string> add_session(const NewSession& session) override {
        std::lock_guard lock(mutex_);
        Query insert(db_.get(), "INSERT INTO account_sessions (token_hash, account_id, "
                                "device_id, device_name, created_at, expires_at) "
                                "VALUES (?, ?, ?, ?, ?, ?)");
        // A token_hash that is already stored, or an account_id with no account, makes step fail,
        // and that comes back as an error.
        insert.bind(session.token_hash)
            .bind(session.account_id)
            .bind(session.device_id)
            .bind(session.device_name)
            .bind(session.created_at)
            .bind(session.expires_at);
        if (insert.step() != SQLITE_DONE)
            return std::unexpected(insert.failure("cannot store the session"));
        return {};
    }

    std::expected<std::optional<AccountRecord>, std::string>
    session_account(std::string_view token_hash, std::int64_t now) override {
        std::lock_guard lock(mutex_);
        Query query(db_.get(),
                    fmt::format("SELECT {} FROM account_sessions JOIN accounts ON "
                                "accounts.id = account_sessions.account_id WHERE token_hash = ? "
                                "AND revoked_at IS NULL AND expires_at > ?",
                                account_columns)
                        .c_str());
        // A session counts only while it is unrevoked and strictly before its expiry: with
        // expires_at 100, now 99 finds the account and now 100 does not.
        return one_account(query.bind(token_hash).bind(now));
    }

    std::expected<void, std::string> revoke_session(std::string_view token_hash,
                                                    std::int64_t now) override {
        // Only the first revocation time is kept; an unknown or already revoked token still
        // returns success.
        return change("UPDATE account_sessions SET revoked_at = ? WHERE token_hash = ? AND "
                      "revoked_at IS NULL",
                      [&](Query& query) { query.bind(now).bind(token_hash); });
    }

    std::expected<std::int64_t, std::string> failures_since(std::string_view key,
                                                            std::int64_t since) override {
        std::lock_guard lock(mutex_);
        Query query(db_.get(),
                    "SELECT count(*) FROM sign_in_failures WHERE key = ? AND failed_at > ?");
        // count(*) always yields exactly one row, and failures at exactly since are not counted.
        if (query.bind(key).bind(since).step() != SQLITE_ROW)
            return std::unexpected(query.failure("cannot count failed sign-ins"));
        return sqlite3_column_int64(query.row(), 0);
    }

    std::expected<void, std::string> add_failure(std::string_view key, std::int64_t at,
                                                 std::int64_t forget_before) override {
        // The delete and the insert are two separate statements, each taking the lock on its own
        // inside change. With forget_before 100 and at 160, entries at or before 100 are dropped,
        // then the new one at 160 is added.
        if (auto forgotten = change("DELETE FROM sign_in_failures WHERE key = ? AND failed_at <= ?",
                                    [&](Query& query) { query.bind(key).bind(forget_before); });
            !forgotten)
            return forgotten;
        return change("INSERT INTO sign_in_failures (key, failed_at) VALUES (?, ?)",
                      [&](Query& query) { query.bind(key).bind(at); });
    }

    std::expected<void, std::string> clear_failures(std::string_view key) override {
        return change("DELETE FROM sign_in_failures WHERE key = ?",
                      [&](Query& query) { query.bind(key); });
    }

    std::expected<bool, std::string>
    add_verified_activity(const VerifiedActivity& activity) override {
        std::lock_guard lock(mutex_);
        Query insert(db_.get(), "INSERT INTO verified_activities (account_id, kind, entity_id, "
                                "value, occurred_at, evidence_hash, received_at) VALUES "
                                "(?, ?, ?, ?, ?, ?, ?) ON CONFLICT DO NOTHING");
        insert.bind(activity.account_id)
            .bind(activity.kind)
            .bind(activity.entity_id)
            .bind(activity.value)
            .bind(activity.occurred_at)
            .bind(activity.evidence_hash)
            .bind(activity.received_at);
        if (insert.step() != SQLITE_DONE)
            return std::unexpected(insert.failure("cannot store the verified activity"));
        // False when the same account, kind, entity and value are already stored.
        return sqlite3_changes(db_.get()) > 0;
    }

  private:
    // Reads only the first row; no row gives an empty optional, and any other step result is an
    // error.
    static std::expected<std::optional<AccountRecord>, std::string> one_account(Query& query) {
        const int step = query.step();
        if (step == SQLITE_DONE)
            return std::optional<AccountRecord>{};
        if (step != SQLITE_ROW)
            return std::unexpected(query.failure("cannot read the account"));
        return account_from(query.row());
    }

    template <typename Bind>
    std::expected<void, std::string> change(const char* sql, const Bind& bind) {
        std::lock_guard lock(mutex_);
        Query query(db_.get(), sql);
        bind(query);
        if (query.step() != SQLITE_DONE)
            return std::unexpected(query.failure("cannot write the account store"));
        return {};
    }

    std::mutex mutex_; // statements of one connection do not interleave
    Connection db_;
};

} // namespace

std::expected<std::unique_ptr<AccountStore>, std::string>
open_sqlite_account_store(const std::filesystem::path& file) {
    // The schema runs on every open, and its IF NOT EXISTS statements leave an existing file's
    // tables as they are.
    auto db = open_sqlite_file(file, schema);
    if (!db)
        return std::unexpected(db.error());
    return std::make_unique<SqliteAccountStore>(std::move(*db));
}

} // namespace nox::service
