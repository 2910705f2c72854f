#include "persistence/database.hpp"
#include "persistence/key_value.hpp"
#include "persistence/test_support.hpp"

#include <gtest/gtest.h>
#include <regex>
#include <sqlite3.h>

namespace nox::persistence {
namespace {

using testing::FreshDatabase;
using testing::query;
using testing::Rows;

// The negative cache_size is SQLite's form for a size in KiB, here 16384 KiB; busy_timeout is in
// milliseconds.
TEST(StateDatabase, OpenedWithThePragmasOfPart21) {
    FreshDatabase database;
    EXPECT_EQ(query(*database, "PRAGMA journal_mode"), (Rows{{"wal"}}));
    EXPECT_EQ(query(*database, "PRAGMA synchronous"), (Rows{{"2"}})); // FULL
    EXPECT_EQ(query(*database, "PRAGMA foreign_keys"), (Rows{{"1"}}));
    EXPECT_EQ(query(*database, "PRAGMA user_version"), (Rows{{"5"}}));
    EXPECT_EQ(query(*database, "PRAGMA busy_timeout"), (Rows{{"5000"}}));
    // the connection settings beside the schema
    EXPECT_EQ(query(*database, "PRAGMA secure_delete"), (Rows{{"2"}})); // FAST
    EXPECT_EQ(query(*database, "PRAGMA cache_size"), (Rows{{"-16384"}}));
    // Rowid order in sqlite_master is creation order, so this pins the order of the schema batch;
    // each sqlite_autoindex entry marks a UNIQUE or PRIMARY KEY constraint of the table before it,
    // and sqlite_sequence appears right after sync_activity, the first table declared with
    // AUTOINCREMENT.
    EXPECT_EQ(query(*database, "SELECT name FROM sqlite_master ORDER BY rowid"),
              (Rows{{"app_state"},
                    {"sqlite_autoindex_app_state_1"},
                    {"sessions"},
                    {"sqlite_autoindex_sessions_1"},
                    {"raids"},
                    {"sqlite_autoindex_raids_1"},
                    {"ix_raids_session"},
                    {"encounters"},
                    {"sqlite_autoindex_encounters_1"},
                    {"ix_encounters_nickname"},
                    {"inventory_snapshots"},
                    {"sqlite_autoindex_inventory_snapshots_1"},
                    {"ix_inventory_captured"},
                    {"ocr_corrections"},
                    {"sqlite_autoindex_ocr_corrections_1"},
                    {"ix_ocr_corrections_created"},
                    {"sync_outbox"},
                    {"sqlite_autoindex_sync_outbox_1"},
                    {"ix_sync_outbox_created"},
                    {"sync_activity"},
                    {"sqlite_sequence"},
                    {"ix_sync_activity_created"}}));
    // STRICT tables refuse a value of the wrong type
    const auto wrong = (*database).locked([](Connection& connection) {
        // The third value, the text 'one', goes to an INTEGER column; execute must hand back
        // SQLite's error text instead of the value being coerced.
        return connection.execute("INSERT INTO app_state VALUES('k','v','one','t')");
    });
    ASSERT_FALSE(wrong.has_value());
    EXPECT_NE(wrong.error().find("cannot store TEXT value in INTEGER column"), std::string::npos)
        << wrong.error();
    // the column order that positional inserts rely on
    EXPECT_EQ(query(*database, "SELECT group_concat(name) FROM pragma_table_info('sync_outbox')"),
              (Rows{{"mutation_id,payload_json,created_at,attempts,last_error"}}));
    EXPECT_EQ(query(*database, "SELECT group_concat(name) FROM pragma_table_info('encounters')"),
              (Rows{{"id,nickname,outcome,observed_at,level,prestige,faction,weapon,killer_"
                     "nickname,confidence,source"}}));
}

// Opens the same file three times and writes a key each time, so the second and third runs of the
// schema batch meet existing tables and data; the joined type, name and SQL of every object must
// match the first run.
TEST(StateDatabase, SchemaBatchIsIdempotent) {
    testing::TempFolder folder;
    const auto file = folder.path() / database_file_name;
    std::string first_schema;
    for (int start = 0; start < 3; ++start) {
        auto database = Database::open(file);
        ASSERT_TRUE(database.has_value()) << database.error();
        ASSERT_TRUE(storage_set(**database, "nox-preferences-v1", R"({"state":{}})").has_value());
        std::string schema;
        for (const auto& row :
             query(**database, "SELECT type,name,sql FROM sqlite_master ORDER BY rowid"))
            schema += row[0].value_or("") + row[1].value_or("") + row[2].value_or("") + "\n";
        if (start == 0)
            first_schema = schema;
        EXPECT_EQ(schema, first_schema);
        EXPECT_EQ(query(**database, "PRAGMA user_version"), (Rows{{"5"}}));
    }
}

TEST(StateDatabase, CoreTimestampsEndWithTheNumericOffset) {
    FreshDatabase database;
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(storage_set(*database, "nox-preferences-v1", R"({"state":{}})").has_value());
    // Accepts a time with no fraction or with 3, 6 or 9 fractional digits, and only the numeric
    // offset +00:00, not a trailing Z.
    const std::regex form(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    const auto stamp = *query(*database, "SELECT updated_at FROM app_state").at(0).at(0);
    EXPECT_TRUE(std::regex_match(stamp, form)) << stamp;
}

TEST(StateDatabase, StatementsAreCachedAndTransactionsRollBack) {
    FreshDatabase database;
    auto result =
        (*database).locked([](Connection& connection) -> std::expected<void, std::string> {
            sqlite3_stmt* first = nullptr;
            {
                auto statement = connection.prepare("SELECT 1");
                if (!statement)
                    return std::unexpected(statement.error());
                EXPECT_TRUE(*statement->step());
            }
            auto again = connection.prepare("SELECT 1");
            EXPECT_TRUE(again.has_value());
            // sqlite3_next_stmt walks every prepared statement of the connection, so finding
            // exactly one shows the second prepare reused the cached statement that the first
            // Statement gave back when its scope ended.
            first = sqlite3_next_stmt(connection.handle(), nullptr);
            EXPECT_NE(first, nullptr);
            EXPECT_EQ(sqlite3_next_stmt(connection.handle(), first), nullptr); // one statement only
            {
                auto transaction = connection.begin();
                EXPECT_TRUE(transaction.has_value());
                EXPECT_TRUE(
                    connection.execute("INSERT INTO app_state VALUES('k','v',1,'t')").has_value());
            } // not committed: rolled back
            // Autocommit is on again only when no transaction is open, so this shows the
            // Transaction destructor ended it.
            EXPECT_TRUE(sqlite3_get_autocommit(connection.handle()));
            return {};
        });
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(testing::count_rows(*database, "app_state"), 0);
}

} // namespace
} // namespace nox::persistence
