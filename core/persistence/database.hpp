#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

struct sqlite3;
struct sqlite3_stmt;

namespace nox::persistence {

// The file name of the state database in the application data folder.
inline constexpr std::string_view database_file_name = "nox-state.db";
// Folders of earlier releases, next to the application data folder, in the order searched.
inline constexpr std::string_view legacy_folder_names[] = {"NOX Kestrel Raidmate", "nox-raidmate"};
inline constexpr std::string_view poisoned_lock_error = "database lock is poisoned";

// One use of a prepared statement from the connection's cache. Parameters bound as text are
// not copied: the bound text must live until the statement is reset, which happens when this
// object ends. Move only.
class Statement {
  public:
    Statement(sqlite3_stmt* statement, sqlite3* connection);
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&&) = delete;
    ~Statement();

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, std::int64_t number);
    Statement& bind_null(int index);
    Statement& bind(int index, const std::optional<std::string_view>& text);
    Statement& bind(int index, const std::optional<std::int64_t>& number);

    // Makes the statement ready to bind and run again (bindings are kept until rebound).
    void reset();

    // true when a row is ready, false when the statement is done.
    std::expected<bool, std::string> step();
    // Steps until the statement is done (rows are ignored).
    std::expected<void, std::string> run();

    std::string_view column_text(int index) const;
    std::int64_t column_int64(int index) const;
    bool column_is_null(int index) const;
    bool column_is_text(int index) const;
    bool column_is_integer(int index) const;

  private:
    void note_bind(int code);

    sqlite3_stmt* statement_;
    sqlite3* connection_;
    std::string bind_error_;
};

class Connection;

// An open "BEGIN DEFERRED" transaction; rolled back when it ends without commit().
class Transaction {
  public:
    explicit Transaction(Connection& connection) : connection_(&connection) {}
    Transaction(Transaction&& other) noexcept
        : connection_(std::exchange(other.connection_, nullptr)) {}
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    std::expected<void, std::string> commit();

  private:
    Connection* connection_;
};

// The one SQLite connection to the state database, with its prepared-statement cache.
class Connection {
  public:
    explicit Connection(sqlite3* handle) : handle_(handle) {}
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs a batch of statements (rows are ignored).
    std::expected<void, std::string> execute(const char* sql);
    // The cached statement for this SQL text, prepared on first use.
    std::expected<Statement, std::string> prepare(std::string_view sql);
    std::expected<Transaction, std::string> begin();

    std::string error_message() const;
    // Rows changed by the latest INSERT, UPDATE or DELETE.
    std::int64_t changes() const;
    sqlite3* handle() const { return handle_; }

  private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    sqlite3* handle_;
    std::unordered_map<std::string, sqlite3_stmt*, TextHash, std::equal_to<>> cache_;
};

// The database handle: one connection behind one exclusive lock. A holder that
// fails with an exception poisons the lock; from then on every use answers
// "database lock is poisoned" until the process ends.
class Database {
  public:
    explicit Database(sqlite3* handle) : connection_(handle) {}
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // Opens (creating) the file with the connection settings and runs the schema batch.
    static std::expected<std::unique_ptr<Database>, std::string>
    open(const std::filesystem::path& file);

    // Runs `body(Connection&)` under the lock; `body` returns std::expected<T, std::string>.
    template <class F> auto locked(F&& body) -> std::invoke_result_t<F, Connection&> {
        std::lock_guard guard(mutex_);
        if (poisoned_)
            return std::unexpected(std::string(poisoned_lock_error));
        try {
            return std::forward<F>(body)(connection_);
        } catch (const std::exception& failure) {
            poisoned_ = true;
            return std::unexpected(std::string(failure.what()));
        } catch (...) {
            poisoned_ = true;
            return std::unexpected(std::string("database command failed"));
        }
    }

    bool poisoned() const {
        std::lock_guard guard(mutex_);
        return poisoned_;
    }

  private:
    mutable std::mutex mutex_;
    bool poisoned_ = false;
    Connection connection_;
};

// The schema batch, in its order.
extern const char* const schema_batch;
// Settings of the connection run after the schema (page cache, deleted-content zeroing).
extern const char* const connection_settings;

// Start-up for the data folder: when "nox-state.db" is missing,
// copy the first legacy database found; then open the database and run the schema.
std::expected<std::unique_ptr<Database>, std::string>
open_state_database(const std::filesystem::path& data_folder);

// The legacy copy alone: false when there was nothing to copy.
std::expected<bool, std::string> migrate_legacy_database(const std::filesystem::path& data_folder);

} // namespace nox::persistence
