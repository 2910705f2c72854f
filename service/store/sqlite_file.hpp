#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace nox::service {

struct SqliteClose {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using SqliteConnection = std::unique_ptr<sqlite3, SqliteClose>;

struct SqliteFinalize {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// One statement with its values bound in order; strings are copied by SQLite.
class SqliteQuery {
  public:
    SqliteQuery(sqlite3* db, const char* sql);
    SqliteQuery& bind(std::string_view text);
    SqliteQuery& bind(std::int64_t number);
    SqliteQuery& bind_nullable(const std::optional<std::string>& text); // NULL when empty
    // SQLITE_ROW, SQLITE_DONE or a failure code.
    int step();
    // Ready to bind and step again, prepared once for many uses.
    SqliteQuery& reset();
    sqlite3_stmt* row() const { return statement_.get(); }
    std::string failure(std::string_view what) const;

  private:
    sqlite3* db_;
    SqliteStatement statement_;
    int position_ = 0;
};

// A text column; empty for NULL.
std::string column_text(sqlite3_stmt* row, int column);

// A connection to the service's data file (created with its folder when missing) in
// write-ahead-log mode, with `schema` applied. Each store keeps a connection of its own.
std::expected<SqliteConnection, std::string> open_sqlite_file(const std::filesystem::path& file,
                                                              const char* schema);

} // namespace nox::service
