/*
 * Records snapshots of game content in SQLite. A snapshot whose revision string equals the newest
 * stored one is skipped, and the log is trimmed to the newest kept_ entries. game_content strips
 * map SVGs and prices from a World, world_revision names the result, and content_json and
 * content_from_json turn its eight sections into the stored body and back. record compares outside
 * a transaction, then writes the insert and the trim in one IMMEDIATE transaction; revisions reads
 * the log back oldest first.
 */
#include "data/world_revisions.hpp"
#include "store/sqlite_file.hpp"

#include <boost/json.hpp>
#include <fmt/format.h>

namespace nox::service {

namespace json = boost::json;

namespace {

// AUTOINCREMENT never reuses a position, so positions keep rising after the trim deletes old rows,
// and ORDER BY position stays in recording order.
constexpr const char* schema = R"SQL(
CREATE TABLE IF NOT EXISTS world_revisions (
    position INTEGER PRIMARY KEY AUTOINCREMENT,
    revision TEXT NOT NULL,
    recorded_at INTEGER NOT NULL,
    body TEXT NOT NULL
) STRICT;
)SQL";

json::value content_json(const World& world) {
    return json::object{
        {"info", json::value_from(world.info)},     {"traders", json::value_from(world.traders)},
        {"maps", json::value_from(world.maps)},     {"quests", json::value_from(world.quests)},
        {"items", json::value_from(world.items)},   {"barters", json::value_from(world.barters)},
        {"crafts", json::value_from(world.crafts)}, {"hideout", json::value_from(world.hideout)}};
}

// body.at throws for a missing section and value_to throws for a malformed one; revisions catches
// both.
World content_from_json(const json::object& body) {
    World world;
    world.info = json::value_to<WorldInfo>(body.at("info"));
    world.traders = json::value_to<std::vector<Trader>>(body.at("traders"));
    world.maps = json::value_to<std::vector<GameMap>>(body.at("maps"));
    world.quests = json::value_to<std::vector<Quest>>(body.at("quests"));
    world.items = json::value_to<std::vector<Item>>(body.at("items"));
    world.barters = json::value_to<std::vector<Exchange>>(body.at("barters"));
    world.crafts = json::value_to<std::vector<Exchange>>(body.at("crafts"));
    world.hideout = json::value_to<std::vector<HideoutStation>>(body.at("hideout"));
    return world;
}

class SqliteWorldRevisionLog final : public WorldRevisionLog {
  public:
    SqliteWorldRevisionLog(SqliteConnection db, std::size_t kept)
        : db_(std::move(db)), kept_(kept) {}

    // Returns true when a row was added and false when the content matches the newest revision
    // already stored.
    std::expected<bool, std::string> record(const World& world, std::int64_t recorded_at) override {
        const World content = game_content(world);
        const std::string revision = world_revision(content);
        auto newest =
            prepare("SELECT revision FROM world_revisions ORDER BY position DESC LIMIT 1");
        if (!newest)
            return std::unexpected(newest.error());
        // An empty log gives SQLITE_DONE, so the first call always goes on to write.
        if (sqlite3_step(newest->get()) == SQLITE_ROW &&
            reinterpret_cast<const char*>(sqlite3_column_text(newest->get(), 0)) == revision)
            return false;
        // Resets the read so it no longer holds the file before the write transaction begins.
        newest->reset();

        const std::string body = json::serialize(content_json(content));
        if (auto begun = exec("BEGIN IMMEDIATE"); !begun)
            return std::unexpected(begun.error());
        auto insert =
            prepare("INSERT INTO world_revisions (revision, recorded_at, body) VALUES (?, ?, ?)");
        // Keeps only the newest kept_ positions. Example: with kept_ 3 and positions 5 to 8 after
        // the insert, position 5 is deleted; with kept_ 0, the new row is deleted too.
        auto trim =
            prepare("DELETE FROM world_revisions WHERE position NOT IN "
                    "(SELECT position FROM world_revisions ORDER BY position DESC LIMIT ?)");
        // Both statements are prepared inside the transaction; if either fails, the rollback path
        // below runs with SQLite's message.
        bool written = insert && trim;
        if (written) {
            sqlite3_bind_text(insert->get(), 1, revision.data(), static_cast<int>(revision.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(insert->get(), 2, recorded_at);
            sqlite3_bind_text(insert->get(), 3, body.data(), static_cast<int>(body.size()),
                              SQLITE_TRANSIENT);
            sqlite3_bind_int64(trim->get(), 1, static_cast<sqlite3_int64>(kept_));
            written = sqlite3_step(insert->get()) == SQLITE_DONE &&
                      sqlite3_step(trim->get()) == SQLITE_DONE;
        }
        if (!written) {
            // The message is copied before ROLLBACK, which would otherwise replace it.
            std::string error = sqlite3_errmsg(db_.get());
            exec("ROLLBACK");
            return std::unexpected(fmt::format("cannot record the data revision: {}", error));
        }
        if (auto committed = exec("COMMIT"); !committed)
            return std::unexpected(committed.error());
        return true;
    }

    // Returned oldest first; one damaged body fails the whole read instead of being skipped.
    std::expected<std::vector<WorldRevision>, std::string> revisions() override {
        auto rows =
            prepare("SELECT revision, recorded_at, body FROM world_revisions ORDER BY position");
        if (!rows)
            return std::unexpected(rows.error());
        std::vector<WorldRevision> found;
        int step = SQLITE_ROW;
        while ((step = sqlite3_step(rows->get())) == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(rows->get(), 2));
            // The length comes from sqlite3_column_bytes; a NULL text pointer becomes an empty
            // view, which the parser then rejects.
            const std::string_view body(
                text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(rows->get(), 2)));
            boost::system::error_code failed;
            const auto parsed = json::parse(body, failed);
            if (failed || !parsed.is_object())
                return std::unexpected("a stored data revision is damaged");
            try {
                found.push_back({reinterpret_cast<const char*>(sqlite3_column_text(rows->get(), 0)),
                                 sqlite3_column_int64(rows->get(), 1),
                                 content_from_json(parsed.as_object())});
            } catch (const std::exception& error) {
                return std::unexpected(
                    fmt::format("a stored data revision is damaged: {}", error.what()));
            }
        }
        if (step != SQLITE_DONE)
            return std::unexpected(
                fmt::format("cannot read the data revisions: {}", sqlite3_errmsg(db_.get())));
        return found;
    }

  private:
    // Wraps the handle with a reset, so record can release its read statement early.
    struct Statement {
        SqliteStatement statement;
        sqlite3_stmt* get() const { return statement.get(); }
        void reset() const { sqlite3_reset(statement.get()); }
    };

    std::expected<Statement, std::string> prepare(const char* sql) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(db_.get(), sql, -1, &raw, nullptr) != SQLITE_OK)
            return std::unexpected(fmt::format("data file: {}", sqlite3_errmsg(db_.get())));
        return Statement{SqliteStatement(raw)};
    }

    std::expected<void, std::string> exec(const char* sql) {
        if (sqlite3_exec(db_.get(), sql, nullptr, nullptr, nullptr) != SQLITE_OK)
            return std::unexpected(fmt::format("data file: {}", sqlite3_errmsg(db_.get())));
        return {};
    }

    SqliteConnection db_;
    std::size_t kept_;
};

} // namespace

// Copies every content section except prices and clears each map's svg, so two worlds that differ
// only in drawings or prices give equal content.
World game_content(const World& world) {
    World content;
    content.info = world.info;
    content.traders = world.traders;
    content.maps = world.maps;
    for (auto& map : content.maps)
        map.svg.clear();
    content.quests = world.quests;
    content.items = world.items;
    content.barters = world.barters;
    content.crafts = world.crafts;
    content.hideout = world.hideout;
    return content;
}

// kept goes unchanged into the trim's LIMIT.
std::expected<std::unique_ptr<WorldRevisionLog>, std::string>
open_world_revision_log(const std::filesystem::path& file, std::size_t kept) {
    auto db = open_sqlite_file(file, schema);
    if (!db)
        return std::unexpected(db.error());
    return std::make_unique<SqliteWorldRevisionLog>(std::move(*db), kept);
}

} // namespace nox::service
