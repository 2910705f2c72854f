#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace nox::service {

// What outlives a room's connections: enough for any instance to admit a member after a restart.
// Messages are never kept.
struct StoredRoom {
    std::string lobby_id;   // six upper-case letters and digits
    std::string host_name;  // the name the room was created with
    std::string token_hash; // SHA-256 of the join token, lower-case hexadecimal
    std::int64_t created_at = 0;
    std::int64_t expires_at = 0; // Unix seconds
};

class RoomStore {
  public:
    virtual ~RoomStore() = default;

    // False when a live room already has this code (the caller draws another).
    virtual std::expected<bool, std::string> insert(const StoredRoom& room) = 0;
    // The room while it lives at `now`.
    virtual std::expected<std::optional<StoredRoom>, std::string> find(const std::string& lobby_id,
                                                                       std::int64_t now) = 0;
    // Forgets the rooms that ended by `now`.
    virtual std::expected<void, std::string> remove_expired(std::int64_t now) = 0;
};

std::expected<std::unique_ptr<RoomStore>, std::string>
open_sqlite_room_store(const std::filesystem::path& file);

class PgPool;
// The same table on a PostgreSQL server, created when missing.
std::expected<std::unique_ptr<RoomStore>, std::string>
open_postgres_room_store(std::shared_ptr<PgPool> pool);

} // namespace nox::service
