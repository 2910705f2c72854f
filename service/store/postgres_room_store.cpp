/*
 * Keeps squad rooms in PostgreSQL keyed by lobby id, with times in the same unit as the now values
 * passed in. insert claims a lobby id only when no live room holds it, find returns only rooms not
 * yet expired, and remove_expired deletes ended rooms; each call is a single statement on a pooled
 * connection.
 */
#include "squads/room_store.hpp"
#include "store/postgres_connection.hpp"

#include <array>

namespace nox::service {

namespace {

constexpr std::array<const char*, 1> schema = {
    "CREATE TABLE IF NOT EXISTS squad_rooms (lobby_id TEXT PRIMARY KEY, host_name TEXT NOT NULL, "
    "token_hash TEXT NOT NULL, created_at BIGINT NOT NULL, expires_at BIGINT NOT NULL)",
};

class PostgresRoomStore final : public RoomStore {
  public:
    explicit PostgresRoomStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)) {}

    // The conflict update runs only when the old row's expires_at <= the new created_at; otherwise
    // no row is affected and the result is false. For example, an old room expiring at 100 is
    // replaced by one created at 100 but not by one created at 99.
    std::expected<bool, std::string> insert(const StoredRoom& room) override {
        // A code whose room has ended is free again.
        auto inserted = pool_->execute(
            "INSERT INTO squad_rooms (lobby_id, host_name, token_hash, created_at, expires_at) "
            "VALUES ($1, $2, $3, $4, $5) ON CONFLICT (lobby_id) DO UPDATE SET host_name = "
            "excluded.host_name, token_hash = excluded.token_hash, created_at = "
            "excluded.created_at, expires_at = excluded.expires_at WHERE squad_rooms.expires_at "
            "<= excluded.created_at",
            {room.lobby_id, room.host_name, room.token_hash, room.created_at, room.expires_at});
        if (!inserted)
            return std::unexpected(inserted.error());
        return inserted->affected_rows() > 0;
    }

    std::expected<std::optional<StoredRoom>, std::string> find(const std::string& lobby_id,
                                                               std::int64_t now) override {
        // A room whose expires_at is 100 is no longer found at now = 100, the same boundary insert
        // uses.
        auto rows = pool_->execute("SELECT lobby_id, host_name, token_hash, created_at, expires_at "
                                   "FROM squad_rooms WHERE lobby_id = $1 AND expires_at > $2",
                                   {lobby_id, now});
        if (!rows)
            return std::unexpected(rows.error());
        if (rows->rows() == 0)
            return std::optional<StoredRoom>{};
        return StoredRoom{std::string(rows->text(0, 0)), std::string(rows->text(0, 1)),
                          std::string(rows->text(0, 2)), rows->integer(0, 3), rows->integer(0, 4)};
    }

    // insert can reuse an ended code without this; this only clears old rows.
    std::expected<void, std::string> remove_expired(std::int64_t now) override {
        auto removed = pool_->execute("DELETE FROM squad_rooms WHERE expires_at <= $1", {now});
        if (!removed)
            return std::unexpected(removed.error());
        return {};
    }

  private:
    std::shared_ptr<PgPool> pool_;
};

} // namespace

std::expected<std::unique_ptr<RoomStore>, std::string>
open_postgres_room_store(std::shared_ptr<PgPool> pool) {
    if (auto applied = pool->apply_schema(schema); !applied)
        return std::unexpected(applied.error());
    return std::make_unique<PostgresRoomStore>(std::move(pool));
}

} // namespace nox::service
