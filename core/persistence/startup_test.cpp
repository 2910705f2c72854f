// Start-up: the legacy copy, the open and the schema upgrade.
#include "persistence/database.hpp"
#include "persistence/key_value.hpp"
#include "persistence/test_support.hpp"

#include <fstream>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace nox::persistence {
namespace {

namespace fs = std::filesystem;
using testing::count_rows;
using testing::query;
using testing::Rows;
using testing::TempFolder;

// Writes a database file with plain SQL, as an older release would have left it.
void make_database(const fs::path& file, const std::string& sql) {
    // The folder is created first because sqlite3_open can create the file but not a missing
    // parent folder, such as the data folder in a fresh temporary root.
    fs::create_directories(file.parent_path());
    sqlite3* handle = nullptr;
    // In a void helper, ASSERT_EQ returns from the helper only. The test itself goes on, and its
    // later checks then report the missing database.
    ASSERT_EQ(sqlite3_open(file.c_str(), &handle), SQLITE_OK);
    char* message = nullptr;
    const int code = sqlite3_exec(handle, sql.c_str(), nullptr, nullptr, &message);
    // sqlite3_exec leaves message null on success, so an empty text is streamed then, and SQLite's
    // error text otherwise.
    EXPECT_EQ(code, SQLITE_OK) << (message ? message : "");
    // sqlite3_free accepts null, so it is called on both paths.
    sqlite3_free(message);
    sqlite3_close(handle);
}

// Builds an app_state table with one row under nox-preferences-v1 at schema_version 1. The text is
// spliced between single quotes without escaping, so callers pass texts without a quote.
std::string legacy_store(std::string_view text) {
    return "CREATE TABLE app_state(key TEXT PRIMARY KEY,value TEXT NOT NULL,schema_version INTEGER "
           "NOT NULL "
           "DEFAULT 1,updated_at TEXT NOT NULL) STRICT;"
           "INSERT INTO app_state VALUES('nox-preferences-v1','" +
           std::string(text) + "',1,'2024-01-01T00:00:00+00:00');";
}

// The whole file is read as raw bytes so that a later equality check catches any change to the
// legacy file.
std::string read_file(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The old file has user_version 3 and only the app_state and sync_outbox tables. The open must
// bring it to 5, add every other table empty, and keep both existing rows exactly.
TEST(StartUp, OldDatabaseWithUserVersion3GainsTheMissingTables) {
    TempFolder root;
    const auto data = root.path() / "com.nox.raidmate";
    make_database(
        data / "nox-state.db",
        legacy_store(R"({"state":{"old":true}})") +
            "CREATE TABLE sync_outbox(mutation_id TEXT PRIMARY KEY,payload_json TEXT NOT NULL,"
            "created_at TEXT NOT NULL,attempts INTEGER NOT NULL DEFAULT 0,last_error TEXT NOT NULL "
            "DEFAULT '') STRICT;"
            "INSERT INTO sync_outbox VALUES('mutation-1','{}','t',3,'e');"
            "PRAGMA user_version=3;");
    // open_state_database takes the data folder, not a file path, and finds nox-state.db inside
    // it.
    auto database = open_state_database(data);
    ASSERT_TRUE(database.has_value()) << database.error();
    EXPECT_EQ(query(**database, "PRAGMA user_version"), (Rows{{"5"}}));
    EXPECT_EQ(count_rows(**database, "sync_activity"), 0);
    EXPECT_EQ(*storage_get(**database, "nox-preferences-v1"), R"({"state":{"old":true}})");
    EXPECT_EQ(query(**database, "SELECT * FROM sync_outbox"),
              (Rows{{"mutation-1", "{}", "t", "3", "e"}}));
    for (const char* table :
         {"sessions", "raids", "encounters", "inventory_snapshots", "ocr_corrections"})
        EXPECT_EQ(count_rows(**database, table), 0) << table;
}

// The data folder exists but holds no file, and only the nox-raidmate sibling folder has a
// database, so the open copies that one in.
TEST(StartUp, OnlyTheSecondLegacyFolderHoldsADatabase) {
    TempFolder root;
    const auto data = root.path() / "com.nox.raidmate";
    fs::create_directories(data);
    const auto legacy = root.path() / "nox-raidmate" / "nox-state.db";
    make_database(legacy, legacy_store(R"({"state":{"from":"nox-raidmate"}})"));
    const auto legacy_bytes = read_file(legacy);

    auto database = open_state_database(data);
    ASSERT_TRUE(database.has_value()) << database.error();
    EXPECT_TRUE(fs::exists(data / "nox-state.db"));
    EXPECT_EQ(*storage_get(**database, "nox-preferences-v1"),
              R"({"state":{"from":"nox-raidmate"}})");
    // sync_activity is not in the legacy file, so finding it shows the upgrade ran on the copy.
    EXPECT_EQ(count_rows(**database, "sync_activity"), 0); // and the schema is complete
    // the legacy file is left in place, untouched
    ASSERT_TRUE(fs::exists(legacy));
    EXPECT_EQ(read_file(legacy), legacy_bytes);
}

// With a database in both sibling folders, the one under "NOX Kestrel Raidmate" is taken, and
// neither source file is removed.
TEST(StartUp, BothLegacyFoldersCopyOnlyTheFirst) {
    TempFolder root;
    const auto data = root.path() / "com.nox.raidmate";
    fs::create_directories(data);
    make_database(root.path() / "NOX Kestrel Raidmate" / "nox-state.db",
                  legacy_store(R"({"state":{"from":"product"}})"));
    make_database(root.path() / "nox-raidmate" / "nox-state.db",
                  legacy_store(R"({"state":{"from":"short"}})"));
    auto database = open_state_database(data);
    ASSERT_TRUE(database.has_value()) << database.error();
    EXPECT_EQ(*storage_get(**database, "nox-preferences-v1"), R"({"state":{"from":"product"}})");
    EXPECT_TRUE(fs::exists(root.path() / "NOX Kestrel Raidmate" / "nox-state.db"));
    EXPECT_TRUE(fs::exists(root.path() / "nox-raidmate" / "nox-state.db"));
}

// A file already in the data folder wins over any legacy database beside it.
TEST(StartUp, AnExistingDatabaseIsNeverOverwritten) {
    TempFolder root;
    const auto data = root.path() / "com.nox.raidmate";
    make_database(data / "nox-state.db", legacy_store(R"({"state":{"from":"current"}})"));
    make_database(root.path() / "NOX Kestrel Raidmate" / "nox-state.db",
                  legacy_store(R"({"state":{"from":"product"}})"));
    auto database = open_state_database(data);
    ASSERT_TRUE(database.has_value()) << database.error();
    EXPECT_EQ(*storage_get(**database, "nox-preferences-v1"), R"({"state":{"from":"current"}})");
}

TEST(StartUp, NoLegacyDatabaseCreatesAnEmptyOne) {
    TempFolder root;
    const auto data = root.path() / "com.nox.raidmate";
    fs::create_directories(data);
    // A legacy folder without nox-state.db counts as no legacy database, so a new store at
    // user_version 5 is created.
    fs::create_directories(root.path() / "nox-raidmate"); // a folder without the file
    auto database = open_state_database(data);
    ASSERT_TRUE(database.has_value()) << database.error();
    EXPECT_EQ(count_rows(**database, "app_state"), 0);
    EXPECT_EQ(query(**database, "PRAGMA user_version"), (Rows{{"5"}}));
}

TEST(StartUp, AnUnreadableDatabaseFailsTheOpen) {
    TempFolder root;
    const auto data = root.path() / "com.nox.raidmate";
    fs::create_directories(data);
    // 8192 bytes of 'g' carry no SQLite header, so the error is SQLite's own message for such a
    // file.
    std::ofstream(data / "nox-state.db") << std::string(8192, 'g');
    auto database = open_state_database(data);
    ASSERT_FALSE(database.has_value());
    EXPECT_EQ(database.error(), "file is not a database");
}

TEST(StartUp, AnUnreadableLegacyDatabaseFailsTheCopy) {
    TempFolder root;
    const auto data = root.path() / "com.nox.raidmate";
    fs::create_directories(data);
    fs::create_directories(root.path() / "NOX Kestrel Raidmate");
    // The bad file sits in the legacy folder this time, so the failure comes from the copy step.
    std::ofstream(root.path() / "NOX Kestrel Raidmate" / "nox-state.db") << std::string(8192, 'g');
    auto database = open_state_database(data);
    ASSERT_FALSE(database.has_value());
    EXPECT_EQ(database.error(), "file is not a database");
    // no half-written copy is left to hide the legacy file from the next start
    EXPECT_FALSE(fs::exists(data / "nox-state.db"));
}

TEST(StartUp, AFolderThatCannotHoldTheFileFailsTheOpen) {
    TempFolder root;
    // The folder is never created, so SQLite cannot create the file inside it and reports its open
    // error.
    auto database = open_state_database(root.path() / "missing-folder");
    ASSERT_FALSE(database.has_value());
    EXPECT_EQ(database.error(), "unable to open database file");
}

} // namespace
} // namespace nox::persistence
