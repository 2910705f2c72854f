/*
 * Keeps squad rooms by lobby code in SQLite, and expiry decides both lookup and reuse. find
 * ignores rooms whose expires_at has passed, insert takes over a code only when the stored room
 * ended by the new room's creation time, and remove_expired deletes rooms that have ended. Each
 * method holds mutex_ for its single statement.
 */
#include "squads/room_store.hpp"
#include "store/sqlite_file.hpp"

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

class SqliteRoomStore final : public RoomStore {
  public:
    explicit SqliteRoomStore(SqliteConnection db) : db_(std::move(db)) {}

    std::expected<bool, std::string> insert(const StoredRoom& room) override {
        std::lock_guard lock(mutex_);
        // A code whose room has ended is free again.
        SqliteQuery query(
            db_.get(),
            "INSERT INTO squad_rooms (lobby_id, host_name, token_hash, created_at, expires_at) "
            "VALUES (?, ?, ?, ?, ?) ON CONFLICT (lobby_id) DO UPDATE SET host_name = "
            "excluded.host_name, token_hash = excluded.token_hash, created_at = "
            "excluded.created_at, expires_at = excluded.expires_at WHERE squad_rooms.expires_at "
            "<= excluded.created_at");
        // The bind order must match the column order in the INSERT above.
        query.bind(room.lobby_id)
            .bind(room.host_name)
            .bind(room.token_hash)
            .bind(room.created_at)
            .bind(room.expires_at);
        if (query.step() != SQLITE_DONE)
            return std::unexpected(query.failure("cannot store the room"));
        // False means the code still belongs to a running room. Example: a stored room with
        // expires_at 100 is replaced by a new one with created_at 100, but kept against created_at
        // 99, in which case changes is 0.
        return sqlite3_changes(db_.get()) > 0;
    }

    std::expected<std::optional<StoredRoom>, std::string> find(const std::string& lobby_id,
                                                               std::int64_t now) override {
        std::lock_guard lock(mutex_);
        SqliteQuery query(db_.get(),
                          "SELECT lobby_id, host_name, token_hash, created_at, expires_at "
                          "FROM squad_rooms WHERE lobby_id = ? AND expires_at > ?");
        // Only a room with expires_at strictly after now is found; this is the same boundary that
        // remove_expired uses from the other side.
        const int step = query.bind(lobby_id).bind(now).step();
        if (step == SQLITE_DONE)
            return std::optional<StoredRoom>{};
        if (step != SQLITE_ROW)
            return std::unexpected(query.failure("cannot read the room"));
        auto* row = query.row();
        // The row is copied out here, while the statement is still open.
        return StoredRoom{column_text(row, 0), column_text(row, 1), column_text(row, 2),
                          sqlite3_column_int64(row, 3), sqlite3_column_int64(row, 4)};
    }

    std::expected<void, std::string> remove_expired(std::int64_t now) override {
        std::lock_guard lock(mutex_);
        SqliteQuery query(db_.get(), "DELETE FROM squad_rooms WHERE expires_at <= ?");
        if (query.bind(now).step() != SQLITE_DONE)
            return std::unexpected(query.failure("cannot remove ended rooms"));
        return {};
    }

  private:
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
