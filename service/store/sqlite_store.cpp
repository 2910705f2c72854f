/*
 * Stores a whole World in SQLite as JSON documents keyed by kind and position, plus a table of
 * price points, and counts replacements in a one-row generation table. replace_world wipes both
 * tables, bumps the generation and writes everything back in one IMMEDIATE transaction, rolling
 * back on any failure. load_world rebuilds the World through add_world_document and then appends
 * the prices. world_generation shows that a replacement happened without loading the world.
 */
#include "store/sqlite_file.hpp"
#include "store/store.hpp"
#include "store/world_documents.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>
#include <sqlite3.h>

namespace nox::service {

namespace json = boost::json;

namespace {

using Connection = SqliteConnection;
using Statement = SqliteStatement;

// CHECK (singleton = 1) limits world_generation to one row, which the upsert in write_all creates
// and then increments.
constexpr const char* schema = R"SQL(
CREATE TABLE IF NOT EXISTS world_documents (
    kind TEXT NOT NULL,
    position INTEGER NOT NULL,
    body TEXT NOT NULL,
    PRIMARY KEY (kind, position)
) STRICT;
CREATE TABLE IF NOT EXISTS price_points (
    position INTEGER PRIMARY KEY,
    item_id TEXT NOT NULL,
    season_id TEXT NOT NULL,
    observed_at INTEGER NOT NULL,
    price REAL NOT NULL,
    source TEXT NOT NULL
) STRICT;
CREATE TABLE IF NOT EXISTS world_generation (
    singleton INTEGER PRIMARY KEY CHECK (singleton = 1),
    generation INTEGER NOT NULL
) STRICT;
)SQL";

class SqliteStore final : public Store {
  public:
    explicit SqliteStore(Connection db) : db_(std::move(db)) {}

    // An empty document table means no world has been written and yields an empty optional, even
    // if price rows exist.
    std::expected<std::optional<World>, std::string> load_world() override {
        World world;
        bool found = false;
        auto documents = prepare("SELECT kind, body FROM world_documents ORDER BY kind, position");
        if (!documents)
            return std::unexpected(documents.error());
        // json::parse without an error code throws on bad text, and any std::exception from
        // add_world_document is also caught below.
        try {
            while (true) {
                const int step = sqlite3_step(documents->get());
                if (step == SQLITE_DONE)
                    break;
                if (step != SQLITE_ROW)
                    return std::unexpected(failure("cannot read the store"));
                found = true;
                // kind views SQLite's buffer and stays valid only until the next step, so it is
                // used before the loop advances.
                const std::string_view kind = column_text(documents->get(), 0);
                const auto body = json::parse(column_text(documents->get(), 1));
                add_world_document(world, kind, body);
            }
        } catch (const std::exception& error) {
            return std::unexpected(
                fmt::format("the store holds an unreadable document: {}", error.what()));
        }
        if (!found)
            return std::optional<World>{};
        auto prices = prepare("SELECT item_id, season_id, observed_at, price, source FROM "
                              "price_points ORDER BY position");
        if (!prices)
            return std::unexpected(prices.error());
        for (int step; (step = sqlite3_step(prices->get())) == SQLITE_ROW;) {
            auto* row = prices->get();
            // The views from column_text are copied into strings because the next step invalidates
            // them.
            world.prices.push_back({std::string(column_text(row, 0)),
                                    std::string(column_text(row, 1)), sqlite3_column_int64(row, 2),
                                    sqlite3_column_double(row, 3),
                                    std::string(column_text(row, 4))});
        }
        return std::optional<World>(std::move(world));
    }

    // A failed write rolls back, so the previously stored world stays in place.
    std::expected<void, std::string> replace_world(const World& world) override {
        if (auto begun = execute("BEGIN IMMEDIATE"); !begun)
            return begun;
        auto written = write_all(world);
        if (!written) {
            execute("ROLLBACK");
            return written;
        }
        return execute("COMMIT");
    }

    // 0 when nothing has ever been replaced; each committed replace_world adds 1.
    std::expected<std::int64_t, std::string> world_generation() override {
        auto query = prepare("SELECT generation FROM world_generation");
        if (!query)
            return std::unexpected(query.error());
        const int step = sqlite3_step(query->get());
        if (step == SQLITE_DONE)
            return 0;
        if (step != SQLITE_ROW)
            return std::unexpected(failure("cannot read the store"));
        return sqlite3_column_int64(query->get(), 0);
    }

  private:
    // Returns a view into SQLite's buffer, sized by sqlite3_column_bytes; NULL becomes an empty
    // view.
    static std::string_view column_text(sqlite3_stmt* row, int column) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
        return text ? std::string_view(text, sqlite3_column_bytes(row, column))
                    : std::string_view{};
    }

    std::expected<void, std::string> write_all(const World& world) {
        // The generation bump runs in the same transaction as the clearing, so a rolled-back
        // replacement leaves the count as it was. Example: the first replacement inserts 1 and the
        // next one sets it to 2.
        for (const char* clear :
             {"DELETE FROM world_documents", "DELETE FROM price_points",
              "INSERT INTO world_generation (singleton, generation) VALUES (1, 1) ON CONFLICT "
              "(singleton) DO UPDATE SET generation = generation + 1"})
            if (auto done = execute(clear); !done)
                return done;
        auto insert =
            prepare("INSERT INTO world_documents (kind, position, body) VALUES (?, ?, ?)");
        if (!insert)
            return std::unexpected(insert.error());
        // write is handed to write_world_documents, which chooses the kinds and positions; the one
        // prepared insert is reset and rebound for each document.
        auto write = [&](const char* kind, std::int64_t position,
                         const json::value& body) -> std::expected<void, std::string> {
            const auto text = json::serialize(body);
            auto* statement = insert->get();
            sqlite3_reset(statement);
            // SQLITE_STATIC binds kind without copying it, so the kind pointer must stay valid
            // while the statement keeps that binding.
            sqlite3_bind_text(statement, 1, kind, -1, SQLITE_STATIC);
            sqlite3_bind_int64(statement, 2, position);
            sqlite3_bind_text(statement, 3, text.data(), static_cast<int>(text.size()),
                              SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_DONE)
                return std::unexpected(failure("cannot write the store"));
            return {};
        };
        if (auto done = write_world_documents(world, write); !done)
            return done;
        auto price =
            prepare("INSERT INTO price_points (item_id, season_id, observed_at, price, source) "
                    "VALUES (?, ?, ?, ?, ?)");
        if (!price)
            return std::unexpected(price.error());
        // Order is kept through the INTEGER PRIMARY KEY position, which SQLite assigns in
        // insertion order and load_world sorts by.
        for (const auto& point : world.prices) {
            auto* statement = price->get();
            // Each point is bound after a reset, and all five parameters are rebound, so no value
            // carries over from the previous point.
            sqlite3_reset(statement);
            sqlite3_bind_text(statement, 1, point.item_id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(statement, 2, point.season_id.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_int64(statement, 3, point.observed_at);
            sqlite3_bind_double(statement, 4, point.price);
            sqlite3_bind_text(statement, 5, point.source.c_str(), -1, SQLITE_TRANSIENT);
            if (sqlite3_step(statement) != SQLITE_DONE)
                return std::unexpected(failure("cannot write the store"));
        }
        return {};
    }

    std::expected<Statement, std::string> prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            return std::unexpected(failure("cannot prepare a store statement"));
        return Statement(statement);
    }

    std::expected<void, std::string> execute(const char* sql) {
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return std::unexpected(failure("store statement failed"));
        return {};
    }

    std::string failure(std::string_view what) const {
        return fmt::format("{}: {}", what, sqlite3_errmsg(db_.get()));
    }

    Connection db_;
};

} // namespace

std::expected<std::unique_ptr<Store>, std::string>
open_sqlite_store(const std::filesystem::path& file) {
    auto db = open_sqlite_file(file, schema);
    if (!db)
        return std::unexpected(db.error());
    return std::make_unique<SqliteStore>(std::move(*db));
}

} // namespace nox::service
