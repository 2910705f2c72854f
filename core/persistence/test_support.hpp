#pragma once

// Helpers shared by the persistence tests: a private temporary folder, a fresh database in
// it, and plain SQL reads of what the commands wrote.
#include "persistence/database.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nox::persistence::testing {

class TempFolder {
  public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

using Cell = std::optional<std::string>; // SQL NULL is nullopt; numbers as their text
using Row = std::vector<Cell>;
using Rows = std::vector<Row>;

// Runs one query through the handle's connection and answers every row as texts.
Rows query(Database& database, const std::string& sql);
std::int64_t count_rows(Database& database, const std::string& table);
// Every row of every table written by the commands, as one text: equal texts, equal contents.
std::string dump_tables(Database& database);

// "ok" for success, else the error text: one value to compare in case tables.
inline std::string error_of(const std::expected<void, std::string>& result) {
    return result ? "ok" : result.error();
}

// A database in its own temporary folder.
struct FreshDatabase {
    TempFolder folder;
    std::unique_ptr<Database> database;
    FreshDatabase();
    Database& operator*() { return *database; }
};

} // namespace nox::persistence::testing
