#include "squads/room_store.hpp"
#include "store/sqlite_file.hpp"

#include <fmt/format.h>
#include <mutex>

namespace nox::service {

namespace {

constexpr const char* schema = R"SQL(
CREATE TABLE IF NOT EXISTS squad_rooms (
    lobby_id TEXT PRIMARY KEY,
    host_name TEXT NOT NULL,
    token_hash TEXT NOT NULL,
    created_at INTEGER NOT NULL,
    expires_at INTEGER NOT NULL
) STRICT;
)SQL";

std::string column_text(sqlite3_stmt* row, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
    return text ? std::string(text, sqlite3_column_bytes(row, column)) : std::string();
}

class SqliteRoomStore final : public RoomStore {
  public:
    explicit SqliteRoomStore(SqliteConnection db) : db_(std::move(db)) {}

    std::expected<bool, std::string> insert(const StoredRoom& room) override {
        std::lock_guard lock(mutex_);
        // A code whose room has ended is free again.
        auto statement = prepare(
            "INSERT INTO squad_rooms (lobby_id, host_name, token_hash, created_at, expires_at) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (lobby_id) DO UPDATE SET host_name = "
            "excluded.host_name, token_hash = excluded.token_hash, created_at = "
            "excluded.created_at, expires_at = excluded.expires_at WHERE squad_rooms.expires_at "
            "<= excluded.created_at");
        if (!statement)
            return std::unexpected(statement.error());
        auto* row = statement->get();
        sqlite3_bind_text(row, 1, room.lobby_id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 2, room.host_name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(row, 3, room.token_hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(row, 4, room.created_at);
        sqlite3_bind_int64(row, 5, room.expires_at);
        if (sqlite3_step(row) != SQLITE_DONE)
            return std::unexpected(failure("cannot store the room"));
        return sqlite3_changes(db_.get()) > 0;
    }

    std::expected<std::optional<StoredRoom>, std::string> find(const std::string& lobby_id,
                                                               std::int64_t now) override {
        std::lock_guard lock(mutex_);
        auto statement = prepare("SELECT lobby_id, host_name, token_hash, created_at, expires_at "
                                 "FROM squad_rooms WHERE lobby_id = ? AND expires_at > ?");
        if (!statement)
            return std::unexpected(statement.error());
        auto* row = statement->get();
        sqlite3_bind_text(row, 1, lobby_id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(row, 2, now);
        const int step = sqlite3_step(row);
        if (step == SQLITE_DONE)
            return std::optional<StoredRoom>{};
        if (step != SQLITE_ROW)
            return std::unexpected(failure("cannot read the room"));
        return StoredRoom{column_text(row, 0), column_text(row, 1), column_text(row, 2),
                          sqlite3_column_int64(row, 3), sqlite3_column_int64(row, 4)};
    }

    std::expected<void, std::string> remove_expired(std::int64_t now) override {
        std::lock_guard lock(mutex_);
        auto statement = prepare("DELETE FROM squad_rooms WHERE expires_at <= ?");
        if (!statement)
            return std::unexpected(statement.error());
        sqlite3_bind_int64(statement->get(), 1, now);
        if (sqlite3_step(statement->get()) != SQLITE_DONE)
            return std::unexpected(failure("cannot remove ended rooms"));
        return {};
    }

  private:
    std::expected<SqliteStatement, std::string> prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            return std::unexpected(failure("cannot prepare a room statement"));
        return SqliteStatement(statement);
    }

    std::string failure(std::string_view what) const {
        return fmt::format("{}: {}", what, sqlite3_errmsg(db_.get()));
    }

    std::mutex mutex_;
    SqliteConnection db_;
};

} // namespace

std::expected<std::unique_ptr<RoomStore>, std::string>
open_sqlite_room_store(const std::filesystem::path& file) {
    auto db = open_sqlite_file(file, schema);
    if (!db)
        return std::unexpected(db.error());
    return std::make_unique<SqliteRoomStore>(std::move(*db));
}

} // namespace nox::service
