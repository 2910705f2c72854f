/*
 * Wraps the SQLite C API. SqliteQuery prepares one statement, binds parameters left to right and
 * steps it, while open_sqlite_file opens or creates a database file and runs its setup. A
 * statement that fails to prepare stays empty; step then answers SQLITE_ERROR, and failure reports
 * the connection's last error message.
 */
#include "store/sqlite_file.hpp"

#include <fmt/format.h>

namespace nox::service {

SqliteQuery::SqliteQuery(sqlite3* db, const char* sql) : db_(db) {
    sqlite3_stmt* raw = nullptr;
    // On failure statement_ stays empty rather than holding a partly made statement.
    if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) == SQLITE_OK)
        statement_.reset(raw);
}

SqliteQuery& SqliteQuery::bind(std::string_view text) {
    // position_ starts at 0 and is increased first, matching SQLite's one-based parameters, so the
    // first bind fills parameter 1. SQLITE_TRANSIENT makes SQLite copy the text, so text need not
    // outlive the call.
    sqlite3_bind_text(statement_.get(), ++position_, text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
}

SqliteQuery& SqliteQuery::bind(std::int64_t number) {
    sqlite3_bind_int64(statement_.get(), ++position_, number);
    return *this;
}

SqliteQuery& SqliteQuery::bind_nullable(const std::optional<std::string>& text) {
    if (text)
        return bind(std::string_view(*text));
    sqlite3_bind_null(statement_.get(), ++position_);
    return *this;
}

int SqliteQuery::step() {
    return statement_ ? sqlite3_step(statement_.get()) : SQLITE_ERROR;
}

SqliteQuery& SqliteQuery::reset() {
    sqlite3_reset(statement_.get());
    sqlite3_clear_bindings(statement_.get());
    // Back to 0 so the next bind fills the first parameter again.
    position_ = 0;
    return *this;
}

std::string SqliteQuery::failure(std::string_view what) const {
    // Reads the connection's most recent error, so it is only meaningful right after the failing
    // call.
    return fmt::format("{}: {}", what, sqlite3_errmsg(db_));
}

std::string column_text(sqlite3_stmt* row, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    // The length comes from sqlite3_column_bytes, read after the text, so embedded NUL bytes
    // survive. A NULL column becomes an empty string.
    return text ? std::string(text, sqlite3_column_bytes(row, column)) : std::string();
}

std::expected<SqliteConnection, std::string> open_sqlite_file(const std::filesystem::path& file,
                                                              const char* schema) {
    std::error_code ignored;
    // Directory errors are ignored; an unwritable location shows up as the open error below.
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(
        file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    // Wrapped before the check so the error return also goes through SqliteConnection.
    SqliteConnection db(raw);
    if (opened != SQLITE_OK)
        return std::unexpected(fmt::format("cannot open the data file {}: {}", file.string(),
                                           raw ? sqlite3_errmsg(raw) : "out of memory"));
    // Waits up to 5000 ms on a locked database before a statement fails with SQLITE_BUSY.
    sqlite3_busy_timeout(db.get(), 5000);
    char* message = nullptr;
    // WAL lets readers run alongside a writer, and synchronous=NORMAL is the usual pairing with
    // it. The schema follows in the same exec call.
    const std::string setup =
        std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + schema;
    if (sqlite3_exec(db.get(), setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        return std::unexpected(
            fmt::format("cannot prepare the data file {}: {}", file.string(), text));
    }
    return db;
}

} // namespace nox::service
