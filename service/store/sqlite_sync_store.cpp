/*
 * Stores per-account sync data in SQLite: entities numbered by a per-account revision counter, the
 * mutation ids already applied, and one whole desktop state per account. SqliteSyncStore::exchange
 * holds mutex_, opens an IMMEDIATE transaction and hands the caller's work a SqliteSyncTransaction
 * scoped to one account; any error rolls back every change of that exchange. Within a transaction,
 * apply checks each change for a repeated mutation id, then for a revision conflict, then writes
 * it as the account's next revision. changes_after pages through the entities by that revision.
 */
#include "store/sqlite_file.hpp"
#include "sync/sync_store.hpp"

#include <mutex>

namespace nox::service {

namespace {

// sync_accounts holds each account's last issued revision. sync_entities keeps deleted entities as
// rows with deleted set, so changes_after also reports removals. The (account, revision) index
// serves changes_after's range scan.
constexpr const char* schema = R"SQL(
CREATE TABLE IF NOT EXISTS sync_accounts (
    account TEXT PRIMARY KEY,
    revision INTEGER NOT NULL
) STRICT;
CREATE TABLE IF NOT EXISTS sync_entities (
    account TEXT NOT NULL,
    domain TEXT NOT NULL,
    entity_id TEXT NOT NULL,
    value TEXT,
    revision INTEGER NOT NULL,
    deleted INTEGER NOT NULL,
    updated_at INTEGER NOT NULL,
    device_id TEXT NOT NULL,
    PRIMARY KEY (account, domain, entity_id)
) STRICT;
CREATE INDEX IF NOT EXISTS sync_entities_by_revision ON sync_entities (account, revision);
CREATE TABLE IF NOT EXISTS sync_mutations (
    account TEXT NOT NULL,
    mutation_id TEXT NOT NULL,
    revision INTEGER NOT NULL,
    PRIMARY KEY (account, mutation_id)
) STRICT;
CREATE TABLE IF NOT EXISTS desktop_states (
    account TEXT PRIMARY KEY,
    records TEXT NOT NULL,
    updated_at INTEGER NOT NULL
) STRICT;
)SQL";

// Expects the column order of the shared SELECTs: domain, entity_id, value, revision, deleted,
// updated_at, device_id. value stays empty only for SQL NULL, so an empty string remains distinct
// from no value.
SyncEntity entity_from(sqlite3_stmt* row) {
    SyncEntity entity{column_text(row, 0),
                      column_text(row, 1),
                      std::nullopt,
                      sqlite3_column_int64(row, 3),
                      sqlite3_column_int(row, 4) != 0,
                      sqlite3_column_int64(row, 5),
                      column_text(row, 6)};
    if (sqlite3_column_type(row, 2) != SQLITE_NULL)
        entity.value = column_text(row, 2);
    return entity;
}

// Borrows the connection and the account view from exchange and must not outlive that call; its
// optional statements are prepared on first use and finalized with the object.
class SqliteSyncTransaction final : public SyncTransaction {
  public:
    SqliteSyncTransaction(sqlite3* db, std::string_view account) : db_(db), account_(account) {}

    // Changes are applied in order and the first error ends the batch, which exchange then rolls
    // back; rejected changes are reported as outcomes, not errors.
    std::expected<std::vector<SyncOutcome>, std::string>
    apply(std::span<const SyncChange> changes) override {
        std::vector<SyncOutcome> outcomes;
        for (const auto& change : changes) {
            auto outcome = apply(change.entity, change.base_revision, change.mutation_id);
            if (!outcome)
                return std::unexpected(outcome.error());
            outcomes.push_back(std::move(*outcome));
        }
        return outcomes;
    }

    // 0 for an account that has never written.
    std::expected<std::int64_t, std::string> last_revision() override {
        SqliteQuery query(db_, "SELECT revision FROM sync_accounts WHERE account = ?");
        const int step = query.bind(account_).step();
        if (step == SQLITE_DONE)
            return 0;
        if (step != SQLITE_ROW)
            return std::unexpected(query.failure("cannot read the sync revision"));
        return sqlite3_column_int64(query.row(), 0);
    }

    // Returns entities with a revision strictly above cursor, oldest first, at most limit of them.
    // Example: with cursor 7, limit 2 and entities at 8, 9 and 10, it returns 8 and 9, and passing
    // 9 as the cursor then yields 10.
    std::expected<std::vector<SyncEntity>, std::string> changes_after(std::int64_t cursor,
                                                                      std::size_t limit) override {
        SqliteQuery query(db_, "SELECT domain, entity_id, value, revision, deleted, updated_at, "
                               "device_id FROM sync_entities WHERE account = ? AND revision > ? "
                               "ORDER BY revision LIMIT ?");
        query.bind(account_).bind(cursor).bind(static_cast<std::int64_t>(limit));
        std::vector<SyncEntity> changes;
        int step = SQLITE_ROW;
        while ((step = query.step()) == SQLITE_ROW)
            changes.push_back(entity_from(query.row()));
        if (step != SQLITE_DONE)
            return std::unexpected(query.failure("cannot read the sync changes"));
        return changes;
    }

  private:
    std::expected<SyncOutcome, std::string>
    apply(const SyncEntity& entity, std::int64_t base_revision, std::string_view mutation_id) {
        // The mutation id is checked first, so a retried change reports success even though the
        // entity's revision has since moved past its base.
        auto earlier = accepted_revision(mutation_id);
        if (!earlier)
            return std::unexpected(earlier.error());
        if (*earlier)
            return SyncOutcome{true, std::nullopt};
        auto current = stored(entity.domain, entity.entity_id);
        if (!current)
            return std::unexpected(current.error());
        // A missing entity accepts any base revision; an existing one must match exactly, or the
        // change is rejected along with the stored entity.
        if (*current && (*current)->revision != base_revision)
            return SyncOutcome{false, std::move(*current)};
        if (auto written = write(entity, mutation_id); !written)
            return std::unexpected(written.error());
        return SyncOutcome{true, std::nullopt};
    }

    std::expected<std::optional<std::int64_t>, std::string>
    accepted_revision(std::string_view mutation_id) {
        auto& query = reused(accepted_, "SELECT revision FROM sync_mutations WHERE account = ? AND "
                                        "mutation_id = ?");
        const int step = query.bind(account_).bind(mutation_id).step();
        if (step == SQLITE_DONE)
            return std::optional<std::int64_t>{};
        if (step != SQLITE_ROW)
            return std::unexpected(query.failure("cannot read the sync mutations"));
        return sqlite3_column_int64(query.row(), 0);
    }

    std::expected<std::optional<SyncEntity>, std::string> stored(std::string_view domain,
                                                                 std::string_view entity_id) {
        auto& query =
            reused(entity_, "SELECT domain, entity_id, value, revision, deleted, updated_at, "
                            "device_id FROM sync_entities WHERE account = ? AND domain = ? AND "
                            "entity_id = ?");
        const int step = query.bind(account_).bind(domain).bind(entity_id).step();
        if (step == SQLITE_DONE)
            return std::optional<SyncEntity>{};
        if (step != SQLITE_ROW)
            return std::unexpected(query.failure("cannot read the sync entity"));
        return entity_from(query.row());
    }

    // Writes the entity as the account's next revision and remembers the mutation that made it.
    std::expected<void, std::string> write(const SyncEntity& entity, std::string_view mutation_id) {
        // The upsert starts an account at 1 and increments it after that (for example, 7 becomes
        // 8), and RETURNING hands back the new number.
        auto& counter = reused(counter_, "INSERT INTO sync_accounts (account, revision) VALUES "
                                         "(?, 1) ON CONFLICT (account) DO UPDATE SET revision = "
                                         "revision + 1 RETURNING revision");
        if (counter.bind(account_).step() != SQLITE_ROW)
            return std::unexpected(counter.failure("cannot count the sync revision"));
        const auto revision = sqlite3_column_int64(counter.row(), 0);
        // RETURNING finishes its statement only when stepped to the end.
        if (counter.step() != SQLITE_DONE)
            return std::unexpected(counter.failure("cannot count the sync revision"));
        // INSERT OR REPLACE replaces the whole row on the (account, domain, entity_id) key, so
        // every column comes from this change except the revision, which comes from the counter.
        auto& upsert = reused(upsert_, "INSERT OR REPLACE INTO sync_entities (account, domain, "
                                       "entity_id, value, revision, deleted, updated_at, "
                                       "device_id) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        upsert.bind(account_)
            .bind(entity.domain)
            .bind(entity.entity_id)
            .bind_nullable(entity.value)
            .bind(revision)
            .bind(std::int64_t{entity.deleted})
            .bind(entity.updated_at)
            .bind(entity.device_id);
        if (upsert.step() != SQLITE_DONE)
            return std::unexpected(upsert.failure("cannot write the sync entity"));
        // A plain INSERT: a mutation id already recorded for the account would fail on the primary
        // key, but apply's earlier check, which sees this transaction's own writes, returns before
        // this point.
        auto& remember = reused(remember_, "INSERT INTO sync_mutations (account, mutation_id, "
                                           "revision) VALUES (?, ?, ?)");
        if (remember.bind(account_).bind(mutation_id).bind(revision).step() != SQLITE_DONE)
            return std::unexpected(remember.failure("cannot remember the sync mutation"));
        return {};
    }

    // A transaction takes many mutations: each statement is prepared once for all of them.
    SqliteQuery& reused(std::optional<SqliteQuery>& query, const char* sql) {
        if (!query)
            return query.emplace(db_, sql);
        return query->reset();
    }

    sqlite3* db_;
    // Views the string passed to exchange.
    std::string_view account_;
    std::optional<SqliteQuery> accepted_, entity_, counter_, upsert_, remember_;
};

class SqliteSyncStore final : public SyncStore {
  public:
    explicit SqliteSyncStore(SqliteConnection db) : db_(std::move(db)) {}

    std::expected<void, std::string> exchange(std::string_view account,
                                              const SyncWork& work) override {
        std::lock_guard lock(mutex_);
        // IMMEDIATE takes the write lock at once, so instances on the same file take turns.
        if (sqlite3_exec(db_.get(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
            return std::unexpected(failure("cannot begin a sync transaction"));
        // The transaction's statements end before the commit.
        auto done = [&] {
            SqliteSyncTransaction transaction(db_.get(), account);
            return work(transaction);
        }();
        // COMMIT is tried only after work succeeded; a failure of either falls through to the
        // rollback.
        if (done && sqlite3_exec(db_.get(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return {};
        // The commit error is taken before ROLLBACK, which would otherwise replace SQLite's
        // message.
        const auto text = done ? failure("cannot commit the sync transaction") : done.error();
        sqlite3_exec(db_.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        return std::unexpected(text);
    }

    std::expected<std::optional<DesktopState>, std::string>
    desktop_state(std::string_view account) override {
        std::lock_guard lock(mutex_);
        SqliteQuery query(db_.get(),
                          "SELECT records, updated_at FROM desktop_states WHERE account = ?");
        const int step = query.bind(account).step();
        if (step == SQLITE_DONE)
            return std::optional<DesktopState>{};
        if (step != SQLITE_ROW)
            return std::unexpected(query.failure("cannot read the desktop state"));
        return DesktopState{column_text(query.row(), 0), sqlite3_column_int64(query.row(), 1)};
    }

    // Replaces the account's whole stored state; records_json is stored as given, with no parsing
    // here.
    std::expected<void, std::string> put_desktop_state(std::string_view account,
                                                       const DesktopState& state) override {
        std::lock_guard lock(mutex_);
        SqliteQuery query(db_.get(), "INSERT OR REPLACE INTO desktop_states (account, records, "
                                     "updated_at) VALUES (?, ?, ?)");
        if (query.bind(account).bind(state.records_json).bind(state.updated_at).step() !=
            SQLITE_DONE)
            return std::unexpected(query.failure("cannot write the desktop state"));
        return {};
    }

  private:
    std::string failure(std::string_view what) const {
        return std::string(what) + ": " + sqlite3_errmsg(db_.get());
    }

    std::mutex mutex_; // one transaction at a time on this connection
    SqliteConnection db_;
};

} // namespace

// The file gets all four sync tables and the index applied before the connection is handed to a
// new store.
std::expected<std::unique_ptr<SyncStore>, std::string>
open_sqlite_sync_store(const std::filesystem::path& file) {
    auto db = open_sqlite_file(file, schema);
    if (!db)
        return std::unexpected(db.error());
    return std::make_unique<SqliteSyncStore>(std::move(*db));
}

} // namespace nox::service
