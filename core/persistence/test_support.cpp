/*
 * Implements the persistence test helpers. TempFolder creates a uniquely named folder with mkdtemp
 * and removes it with its contents when destroyed. query runs SQL under the database's lock and
 * turns every column of every row into a text cell, and count_rows and dump_tables are built on
 * it. FreshDatabase opens a database inside its own TempFolder; folder is declared before
 * database, so the database is destroyed before its folder is removed.
 */
#include "persistence/test_support.hpp"

#include <atomic>
#include <fmt/format.h>
#include <sqlite3.h>
#include <stdexcept>
#include <unistd.h>

namespace nox::persistence::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "nox-persistence-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer in place, so afterwards pattern names the folder
    // it created.
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempFolder::~TempFolder() {
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Rows query(Database& database, const std::string& sql) {
    auto rows = database.locked([&](Connection& connection) -> std::expected<Rows, std::string> {
        sqlite3_stmt* statement = nullptr;
        // With a null tail pointer, only the first statement of sql is prepared, and any
        // statements after it are ignored.
        if (sqlite3_prepare_v2(connection.handle(), sql.c_str(), -1, &statement, nullptr) !=
            SQLITE_OK)
            return std::unexpected(connection.error_message());
        Rows out;
        int code;
        while ((code = sqlite3_step(statement)) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // SQL NULL becomes nullopt. Other values come back in text form, so an integer 5
                // becomes "5".
                if (sqlite3_column_type(statement, i) == SQLITE_NULL)
                    row.emplace_back(std::nullopt);
                else
                    row.emplace_back(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i)));
            }
            out.push_back(std::move(row));
        }
        // The statement is finalized on both loop exits before the step result is checked.
        sqlite3_finalize(statement);
        if (code != SQLITE_DONE)
            return std::unexpected(connection.error_message());
        return out;
    });
    // Errors become exceptions, so a broken query fails the calling test instead of returning
    // partial rows.
    if (!rows)
        throw std::runtime_error("query failed: " + rows.error());
    return *rows;
}

std::int64_t count_rows(Database& database, const std::string& table) {
    // The count is the first cell of the single result row, parsed back from text.
    return std::stoll(*query(database, "SELECT COUNT(*) FROM " + table).at(0).at(0));
}

std::string dump_tables(Database& database) {
    std::string out;
    for (const char* table : {"app_state", "sessions", "raids", "encounters", "inventory_snapshots",
                              "ocr_corrections", "sync_outbox", "sync_activity"}) {
        out += fmt::format("[{}]\n", table);
        for (const auto& row :
             query(database, fmt::format("SELECT * FROM {} ORDER BY rowid", table))) {
            for (const auto& cell : row)
                out += cell ? "'" + *cell + "'," : std::string("NULL,");
            out += "\n";
        }
    }
    return out;
}

FreshDatabase::FreshDatabase() {
    auto opened = Database::open(folder.path() / database_file_name);
    // Any open error is thrown with SQLite's text, failing the fixture's construction.
    if (!opened)
        throw std::runtime_error("cannot open the test database: " + opened.error());
    database = std::move(*opened);
}

} // namespace nox::persistence::testing
