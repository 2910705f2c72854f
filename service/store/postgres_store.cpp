/*
 * Keeps the world in PostgreSQL as JSON documents keyed by kind and position, price points keyed
 * by position, and a single generation counter. replace_world runs in one transaction: it locks
 * and clears both tables, bumps the generation, and rewrites everything in batched inserts fed by
 * write_world_documents. load_world reads both tables under one repeatable-read snapshot and
 * rebuilds World through add_world_document. world_generation reads the counter alone.
 */
#include "store/postgres_connection.hpp"
#include "store/store.hpp"
#include "store/world_documents.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>

namespace nox::service {

namespace json = boost::json;

namespace {

// world_generation's boolean key with CHECK (singleton) admits only the row keyed true, so it
// holds at most one row.
constexpr const char* schema[] = {
    R"SQL(CREATE TABLE IF NOT EXISTS world_documents (
    kind TEXT NOT NULL,
    position BIGINT NOT NULL,
    body TEXT NOT NULL,
    PRIMARY KEY (kind, position)
))SQL",
    R"SQL(CREATE TABLE IF NOT EXISTS price_points (
    position BIGINT PRIMARY KEY,
    item_id TEXT NOT NULL,
    season_id TEXT NOT NULL,
    observed_at BIGINT NOT NULL,
    price DOUBLE PRECISION NOT NULL,
    source TEXT NOT NULL
))SQL",
    R"SQL(CREATE TABLE IF NOT EXISTS world_generation (
    singleton BOOLEAN PRIMARY KEY DEFAULT true CHECK (singleton),
    generation BIGINT NOT NULL
))SQL",
};

// Rows travel in batches, each as one JSON array the server unpacks: a statement per row
// would cost a round trip each.
constexpr std::size_t batch_rows = 2000;

class PostgresStore final : public Store {
  public:
    explicit PostgresStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)) {}

    // No documents gives an empty optional, whatever price_points holds. A document that fails to
    // parse or add fails the load with the exception's message.
    std::expected<std::optional<World>, std::string> load_world() override {
        return pool_->transaction(
            [](PgConnection& connection) -> std::expected<std::optional<World>, std::string> {
                // One snapshot for both tables, whatever another instance writes meanwhile.
                if (auto isolated = connection.execute(
                        "SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY");
                    !isolated)
                    return std::unexpected(isolated.error());
                auto documents = connection.execute(
                    "SELECT kind, body FROM world_documents ORDER BY kind, position");
                if (!documents)
                    return std::unexpected(documents.error());
                if (documents->rows() == 0)
                    return std::optional<World>{};
                World world;
                try {
                    // This json::parse overload throws on bad input, so exceptions from it or from
                    // add_world_document land in the catch.
                    for (int row = 0; row < documents->rows(); ++row)
                        add_world_document(world, documents->text(row, 0),
                                           json::parse(documents->text(row, 1)));
                } catch (const std::exception& error) {
                    return std::unexpected(
                        fmt::format("the store holds an unreadable document: {}", error.what()));
                }
                auto prices = connection.execute("SELECT item_id, season_id, observed_at, price, "
                                                 "source FROM price_points ORDER BY position");
                if (!prices)
                    return std::unexpected(prices.error());
                world.prices.reserve(static_cast<std::size_t>(prices->rows()));
                for (int row = 0; row < prices->rows(); ++row)
                    world.prices.push_back({std::string(prices->text(row, 0)),
                                            std::string(prices->text(row, 1)),
                                            prices->integer(row, 2), prices->real(row, 3),
                                            std::string(prices->text(row, 4))});
                return std::optional<World>(std::move(world));
            });
    }

    std::expected<void, std::string> replace_world(const World& world) override {
        // The generation upsert inserts 1 on the first replace and adds 1 on each later one.
        return pool_->transaction([&](PgConnection& connection)
                                      -> std::expected<void, std::string> {
            // Writers queue behind each other; readers keep the old world until the commit.
            for (const char* statement :
                 {"LOCK TABLE world_documents, price_points IN EXCLUSIVE MODE",
                  "DELETE FROM world_documents", "DELETE FROM price_points",
                  "INSERT INTO world_generation (generation) VALUES (1) ON CONFLICT (singleton) DO "
                  "UPDATE SET generation = world_generation.generation + 1"})
                if (auto done = connection.execute(statement); !done)
                    return std::unexpected(done.error());
            json::array batch;
            // An empty batch sends nothing. The batch is cleared before the result is checked.
            auto flush_documents = [&]() -> std::expected<void, std::string> {
                if (batch.empty())
                    return {};
                auto inserted = connection.execute(
                    "INSERT INTO world_documents (kind, position, body) SELECT kind, position, "
                    "body FROM json_to_recordset($1::json) AS row(kind TEXT, position BIGINT, "
                    "body TEXT)",
                    {json::serialize(batch)});
                batch.clear();
                if (!inserted)
                    return std::unexpected(inserted.error());
                return {};
            };
            auto written = write_world_documents(
                world,
                [&](const char* kind, std::int64_t position,
                    const json::value& body) -> std::expected<void, std::string> {
                    batch.push_back(json::object{
                        {"kind", kind}, {"position", position}, {"body", json::serialize(body)}});
                    // For example, 4500 documents flush at 2000 and 4000 from here, and the
                    // remaining 500 flush after write_world_documents returns.
                    return batch.size() < batch_rows ? std::expected<void, std::string>{}
                                                     : flush_documents();
                });
            if (!written)
                return written;
            if (auto flushed = flush_documents(); !flushed)
                return flushed;
            // For example, 4500 prices go in chunks [0,2000), [2000,4000) and [4000,4500).
            // position is the index in world.prices, so load_world's ORDER BY position restores
            // the order.
            for (std::size_t first = 0; first < world.prices.size(); first += batch_rows) {
                json::array points;
                const auto last = std::min(world.prices.size(), first + batch_rows);
                for (std::size_t index = first; index < last; ++index) {
                    const auto& point = world.prices[index];
                    points.push_back(json::object{{"position", index},
                                                  {"item_id", point.item_id},
                                                  {"season_id", point.season_id},
                                                  {"observed_at", point.observed_at},
                                                  {"price", point.price},
                                                  {"source", point.source}});
                }
                auto inserted = connection.execute(
                    "INSERT INTO price_points (position, item_id, season_id, observed_at, price, "
                    "source) SELECT * FROM json_to_recordset($1::json) AS row(position BIGINT, "
                    "item_id TEXT, season_id TEXT, observed_at BIGINT, price DOUBLE PRECISION, "
                    "source TEXT)",
                    {json::serialize(points)});
                if (!inserted)
                    return std::unexpected(inserted.error());
            }
            return {};
        });
    }

    std::expected<std::int64_t, std::string> world_generation() override {
        auto generation = pool_->execute("SELECT generation FROM world_generation");
        if (!generation)
            return std::unexpected(generation.error());
        // Before the first replace there is no row, giving 0.
        return generation->rows() == 0 ? 0 : generation->integer(0, 0);
    }

  private:
    std::shared_ptr<PgPool> pool_;
};

} // namespace

std::expected<std::unique_ptr<Store>, std::string>
open_postgres_store(std::shared_ptr<PgPool> pool) {
    // The store is built only after the schema applies.
    if (auto applied = pool->apply_schema(schema); !applied)
        return std::unexpected(applied.error());
    return std::make_unique<PostgresStore>(std::move(pool));
}

} // namespace nox::service
