#include "store/sqlite_file.hpp"

#include <fmt/format.h>

namespace nox::service {

std::expected<SqliteConnection, std::string> open_sqlite_file(const std::filesystem::path& file,
                                                              const char* schema) {
    std::error_code ignored;
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path(), ignored);
    sqlite3* raw = nullptr;
    const int opened = sqlite3_open_v2(
        file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
        nullptr);
    SqliteConnection db(raw);
    if (opened != SQLITE_OK)
        return std::unexpected(fmt::format("cannot open the data file {}: {}", file.string(),
                                           raw ? sqlite3_errmsg(raw) : "out of memory"));
    sqlite3_busy_timeout(db.get(), 5000);
    char* message = nullptr;
    const std::string setup =
        std::string("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;") + schema;
    if (sqlite3_exec(db.get(), setup.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        std::string text = message ? message : "unknown error";
        sqlite3_free(message);
        return std::unexpected(
            fmt::format("cannot prepare the data file {}: {}", file.string(), text));
    }
    return db;
}

} // namespace nox::service
