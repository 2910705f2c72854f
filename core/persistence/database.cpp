/*
 * Wraps SQLite for the app's state file. Database::open creates the file and applies the schema
 * and connection settings through locked, which passes callbacks a Connection. A Connection caches
 * prepared statements by SQL text, runs batches and begins deferred transactions. A Statement
 * borrows a cached handle to bind, step and read, and resets it when destroyed. A Transaction
 * rolls back on destruction unless commit succeeded. open_state_database first copies a legacy
 * database through the backup API when the state file is absent.
 */
#include "persistence/database.hpp"

#include <chrono>
#include <sqlite3.h>
#include <thread>

namespace nox::persistence {

namespace fs = std::filesystem;

// Runs on every open: IF NOT EXISTS makes re-running harmless to existing data, and foreign_keys
// is a per-connection setting in SQLite, so it must be set each time for the raids cascade to act;
// STRICT tables reject values of the wrong type.
const char* const schema_batch =
    "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;"
    "CREATE TABLE IF NOT EXISTS app_state(key TEXT PRIMARY KEY,value TEXT NOT NULL,"
    "schema_version INTEGER NOT NULL DEFAULT 1,updated_at TEXT NOT NULL) STRICT;"
    "CREATE TABLE IF NOT EXISTS sessions(id TEXT PRIMARY KEY,started_at TEXT NOT NULL,"
    "ended_at TEXT,is_active INTEGER NOT NULL CHECK(is_active IN(0,1)),"
    "profile_start TEXT NOT NULL,profile_end TEXT) STRICT;"
    "CREATE TABLE IF NOT EXISTS raids(id TEXT PRIMARY KEY,"
    "session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,map TEXT NOT NULL,"
    "started_at TEXT NOT NULL,duration_sec INTEGER NOT NULL,result TEXT NOT NULL,"
    "pmc_kills INTEGER NOT NULL,ai_kills INTEGER NOT NULL,experience INTEGER NOT NULL,"
    "loot_value INTEGER NOT NULL,data_quality TEXT NOT NULL,killer TEXT) STRICT;"
    "CREATE INDEX IF NOT EXISTS ix_raids_session ON raids(session_id,started_at);"
    "CREATE TABLE IF NOT EXISTS encounters(id TEXT PRIMARY KEY,nickname TEXT NOT NULL,"
    "outcome TEXT NOT NULL,observed_at TEXT NOT NULL,level INTEGER,prestige INTEGER,"
    "faction TEXT,weapon TEXT,killer_nickname TEXT,confidence INTEGER NOT NULL,"
    "source TEXT NOT NULL) STRICT;"
    "CREATE INDEX IF NOT EXISTS ix_encounters_nickname ON encounters(nickname,observed_at);"
    "CREATE TABLE IF NOT EXISTS inventory_snapshots(id TEXT PRIMARY KEY,"
    "captured_at TEXT NOT NULL,container_type TEXT NOT NULL,capacity INTEGER NOT NULL,"
    "items_json TEXT NOT NULL,source TEXT NOT NULL) STRICT;"
    "CREATE INDEX IF NOT EXISTS ix_inventory_captured ON inventory_snapshots(captured_at);"
    "CREATE TABLE IF NOT EXISTS ocr_corrections(id TEXT PRIMARY KEY,scenario TEXT NOT NULL,"
    "created_at TEXT NOT NULL,confidence INTEGER NOT NULL,original_json TEXT NOT NULL,"
    "corrected_json TEXT NOT NULL) STRICT;"
    "CREATE INDEX IF NOT EXISTS ix_ocr_corrections_created ON ocr_corrections(created_at);"
    "CREATE TABLE IF NOT EXISTS sync_outbox(mutation_id TEXT PRIMARY KEY,"
    "payload_json TEXT NOT NULL,created_at TEXT NOT NULL,attempts INTEGER NOT NULL DEFAULT 0,"
    "last_error TEXT NOT NULL DEFAULT '') STRICT;"
    "CREATE INDEX IF NOT EXISTS ix_sync_outbox_created ON sync_outbox(created_at);"
    "CREATE TABLE IF NOT EXISTS sync_activity(id INTEGER PRIMARY KEY AUTOINCREMENT,"
    "status TEXT NOT NULL,detail_json TEXT NOT NULL,created_at TEXT NOT NULL) STRICT;"
    "CREATE INDEX IF NOT EXISTS ix_sync_activity_created ON sync_activity(created_at DESC);"
    "PRAGMA user_version=5;";

// Connection settings beside the schema; neither changes the file's format or content.
// Debian's SQLite is built with SECURE_DELETE, which SQLite's default build is not: every
// freed page is zeroed and written, which doubles the write of a 2 MB journal text (its old
// overflow pages). FAST keeps zeroing where it costs no extra write. The page cache holds the
// journal text's pages and its tables in one write (about 4 MB) instead of spilling them.
const char* const connection_settings = "PRAGMA secure_delete=FAST; PRAGMA cache_size=-16384;";

// ---------------------------------------------------------------------------------------------
// Statement

Statement::Statement(sqlite3_stmt* statement, sqlite3* connection)
    : statement_(statement), connection_(connection) {}

// The moved-from Statement gets a null handle, so its destructor does not reset the shared cached
// statement.
Statement::Statement(Statement&& other) noexcept
    : statement_(std::exchange(other.statement_, nullptr)), connection_(other.connection_),
      bind_error_(std::move(other.bind_error_)) {}

// The Connection's cache owns and finalizes statements; this only resets the handle and clears
// bindings, so no pointer to text bound without copying stays attached and the next use starts
// clean.
Statement::~Statement() {
    if (statement_) {
        sqlite3_reset(statement_);
        sqlite3_clear_bindings(statement_);
    }
}

// Keeps only the first bind failure, reading the connection's message at once before a later call
// replaces it; step then returns it without running.
void Statement::note_bind(int code) {
    if (code != SQLITE_OK && bind_error_.empty())
        bind_error_ = sqlite3_errmsg(connection_);
}

Statement& Statement::bind(int index, std::string_view text) {
    // A null pointer would bind SQL NULL; an empty text must stay a text.
    const char* data = text.data() ? text.data() : "";
    note_bind(
        sqlite3_bind_text64(statement_, index, data, text.size(), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
}

Statement& Statement::bind(int index, std::int64_t number) {
    note_bind(sqlite3_bind_int64(statement_, index, number));
    return *this;
}

Statement& Statement::bind_null(int index) {
    note_bind(sqlite3_bind_null(statement_, index));
    return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string_view>& text) {
    return text ? bind(index, *text) : bind_null(index);
}

Statement& Statement::bind(int index, const std::optional<std::int64_t>& number) {
    return number ? bind(index, *number) : bind_null(index);
}

void Statement::reset() {
    sqlite3_reset(statement_);
    bind_error_.clear();
}

std::expected<bool, std::string> Statement::step() {
    if (!bind_error_.empty())
        return std::unexpected(bind_error_);
    switch (sqlite3_step(statement_)) {
    case SQLITE_ROW:
        return true;
    case SQLITE_DONE:
        return false;
    default:
        return std::unexpected(std::string(sqlite3_errmsg(connection_)));
    }
}

std::expected<void, std::string> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row)
            return std::unexpected(std::move(row.error()));
        if (!*row)
            return {};
    }
}

// A NULL column yields an empty view, the same as empty text, so use column_is_null to tell them
// apart; the view holds only until the next step, reset or conversion.
std::string_view Statement::column_text(int index) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement_, index));
    if (!text)
        return {};
    return {text, static_cast<std::size_t>(sqlite3_column_bytes(statement_, index))};
}

std::int64_t Statement::column_int64(int index) const {
    return sqlite3_column_int64(statement_, index);
}

bool Statement::column_is_text(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_TEXT;
}

bool Statement::column_is_integer(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_INTEGER;
}

bool Statement::column_is_null(int index) const {
    return sqlite3_column_type(statement_, index) == SQLITE_NULL;
}

// ---------------------------------------------------------------------------------------------
// Transaction

Transaction::~Transaction() {
    // Rolls back only while a transaction is still open: commit clears connection_, and autocommit
    // mode means nothing is pending, for instance after SQLite itself rolled back on an error.
    if (connection_ && !sqlite3_get_autocommit(connection_->handle()))
        (void)connection_->execute("ROLLBACK");
}

std::expected<void, std::string> Transaction::commit() {
    // On failure connection_ stays set, so destroying the Transaction then issues ROLLBACK.
    auto committed = connection_->execute("COMMIT");
    if (committed)
        connection_ = nullptr;
    return committed;
}

// ---------------------------------------------------------------------------------------------
// Connection

Connection::~Connection() {
    // Cached statements are finalized first; otherwise close_v2 would leave the connection open
    // until they were.
    for (auto& [sql, statement] : cache_)
        sqlite3_finalize(statement);
    sqlite3_close_v2(handle_);
}

std::expected<void, std::string> Connection::execute(const char* sql) {
    char* message = nullptr;
    // sqlite3_exec runs each statement of a semicolon-separated batch in turn and stops at the
    // first failure.
    if (sqlite3_exec(handle_, sql, nullptr, nullptr, &message) == SQLITE_OK)
        return {};
    // SQLite allocates the message, which must be released with sqlite3_free; when none is given,
    // the connection's current message is used.
    std::string text = message ? message : sqlite3_errmsg(handle_);
    sqlite3_free(message);
    return std::unexpected(std::move(text));
}

std::expected<Statement, std::string> Connection::prepare(std::string_view sql) {
    // A cache hit hands out the same prepared handle, so a previous Statement for this SQL text
    // should be finished before preparing it again.
    if (const auto found = cache_.find(sql); found != cache_.end())
        return Statement(found->second, handle_);
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v3(handle_, sql.data(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        return std::unexpected(error_message());
    }
    cache_.emplace(std::string(sql), statement);
    return Statement(statement, handle_);
}

std::expected<Transaction, std::string> Connection::begin() {
    // DEFERRED takes no database lock until the first read or write inside the transaction.
    if (auto begun = execute("BEGIN DEFERRED"); !begun)
        return std::unexpected(std::move(begun.error()));
    return Transaction(*this);
}

std::string Connection::error_message() const {
    return sqlite3_errmsg(handle_);
}

std::int64_t Connection::changes() const {
    return sqlite3_changes64(handle_);
}

// ---------------------------------------------------------------------------------------------
// Opening

namespace {

// Closes a connection that is not (yet) owned by a Connection.
struct RawConnection {
    sqlite3* handle = nullptr;
    ~RawConnection() { sqlite3_close_v2(handle); }
    // sqlite3_open_v2 leaves the handle null only when it could not allocate one, which is why a
    // null handle reads as out of memory.
    std::string error() const { return handle ? sqlite3_errmsg(handle) : "out of memory"; }
};

} // namespace

std::expected<std::unique_ptr<Database>, std::string> Database::open(const fs::path& file) {
    RawConnection raw;
    // NOMUTEX turns off SQLite's own per-connection mutex, so this connection must not be used by
    // two threads at once.
    const int flags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
    if (sqlite3_open_v2(file.c_str(), &raw.handle, flags, nullptr) != SQLITE_OK)
        return std::unexpected(raw.error());
    sqlite3_extended_result_codes(raw.handle, 1);
    // Waits up to 5000 ms for another connection's lock before a call fails as busy.
    if (sqlite3_busy_timeout(raw.handle, 5000) != SQLITE_OK)
        return std::unexpected(raw.error());
    // exchange moves the handle into the Database and nulls raw.handle, so RawConnection's
    // destructor no longer closes it.
    auto database = std::make_unique<Database>(std::exchange(raw.handle, nullptr));
    // The schema batch runs before the connection settings; a failure in either is returned and
    // the Database is destroyed.
    auto schema = database->locked([](Connection& connection) -> std::expected<void, std::string> {
        if (auto created = connection.execute(schema_batch); !created)
            return created;
        return connection.execute(connection_settings);
    });
    if (!schema)
        return std::unexpected(std::move(schema.error()));
    return database;
}

// Copies the database from the first legacy folder beside data_folder that holds a regular file of
// that name. Returns true after a copy and false when no legacy file is found.
std::expected<bool, std::string> migrate_legacy_database(const fs::path& data_folder) {
    const fs::path target = data_folder / database_file_name;
    // The error_code overloads keep filesystem failures from throwing; a failed check counts as
    // the file not being there.
    std::error_code error;
    for (const auto name : legacy_folder_names) {
        const fs::path legacy = data_folder.parent_path() / name / database_file_name;
        if (!fs::is_regular_file(legacy, error))
            continue;
        // The same file reached through another name (a case-insensitive folder) is skipped.
        if (fs::exists(target, error) && fs::equivalent(legacy, target, error))
            continue;

        RawConnection source;
        if (sqlite3_open_v2(legacy.c_str(), &source.handle, SQLITE_OPEN_READONLY, nullptr) !=
            SQLITE_OK)
            return std::unexpected(source.error());
        RawConnection destination;
        // A failed copy leaves no target behind: it would hide the legacy file next time.
        const auto fail = [&](std::string text) {
            // The destination is closed before its files are removed, and every side file SQLite
            // may have written is removed with it.
            sqlite3_close_v2(std::exchange(destination.handle, nullptr));
            for (const char* suffix : {"", "-journal", "-wal", "-shm"})
                fs::remove(fs::path(target.string() + suffix), error);
            return std::unexpected(std::move(text));
        };
        if (sqlite3_open_v2(target.c_str(), &destination.handle,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
            return fail(destination.error());
        sqlite3_backup* backup =
            sqlite3_backup_init(destination.handle, "main", source.handle, "main");
        if (!backup)
            return fail(destination.error());
        int code = SQLITE_OK;
        for (;;) {
            // Copies 64 pages per step. SQLITE_OK means pages remain; busy or locked means another
            // connection holds a lock, so the copy waits 20 ms and retries. SQLITE_DONE or any
            // other code ends the loop.
            code = sqlite3_backup_step(backup, 64);
            if (code == SQLITE_OK)
                continue;
            if (code == SQLITE_BUSY || code == SQLITE_LOCKED) {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
                continue;
            }
            break;
        }
        sqlite3_backup_finish(backup);
        if (code != SQLITE_DONE) {
            std::string text = sqlite3_errmsg(destination.handle);
            // When the destination connection holds no error of its own, its message is "not an
            // error", so the text for the step's code is used instead.
            return fail(text == "not an error" ? sqlite3_errstr(code) : text);
        }
        return true;
    }
    return false;
}

std::expected<std::unique_ptr<Database>, std::string>
open_state_database(const fs::path& data_folder) {
    const fs::path file = data_folder / database_file_name;
    std::error_code error;
    // A legacy copy is tried only when no state file is found; if migration finds nothing, open
    // creates a new empty file.
    if (!fs::exists(file, error)) {
        if (auto migrated = migrate_legacy_database(data_folder); !migrated)
            return std::unexpected(std::move(migrated.error()));
    }
    return Database::open(file);
}

} // namespace nox::persistence
