#pragma once

#include "data/world.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace nox::service {

class PgPool;

// Where the service keeps its data. Handlers never see it: they read the world it loads.
// A backend answers these calls and nothing else, so another database can stand in.
class Store {
  public:
    virtual ~Store() = default;

    // The stored world, or nothing while the store holds none.
    virtual std::expected<std::optional<World>, std::string> load_world() = 0;

    // Replaces the whole world in one transaction: afterwards the store holds either the new
    // world or, on failure, the old one unchanged.
    virtual std::expected<void, std::string> replace_world(const World& world) = 0;

    // Counts the replacements so far (0 for none): an instance that loaded the world at another
    // generation loads it again, since an import or another instance replaced it.
    virtual std::expected<std::int64_t, std::string> world_generation() = 0;
};

// The embedded default: one SQLite file in write-ahead-log mode, created when missing.
std::expected<std::unique_ptr<Store>, std::string>
open_sqlite_store(const std::filesystem::path& file);

// The world in a PostgreSQL database (the tables created on first use).
std::expected<std::unique_ptr<Store>, std::string>
open_postgres_store(std::shared_ptr<PgPool> pool);

} // namespace nox::service
