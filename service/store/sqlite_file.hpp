#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <string>

namespace nox::service {

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteClose>;

struct SqliteFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// A connection to the service's data file (created with its folder when missing) in
// write-ahead-log mode, with `schema` applied. Each store keeps a connection of its own.
std::expected<SqliteConnection, std::string> open_sqlite_file(const std::filesystem::path& file,
                                                              const char* schema);

} // namespace nox::service
