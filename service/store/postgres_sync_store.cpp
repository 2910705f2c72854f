/*
 * Keeps each account's synced entities in PostgreSQL under one revision counter per account, plus
 * a desktop-state blob per account. open_postgres_sync_store applies the schema and returns a
 * PostgresSyncStore. Its exchange opens a pool transaction, creates or locks the account's counter
 * row, then hands the caller's work a PostgresSyncTransaction bound to that connection. Through
 * it, apply sends every change through the apply_mutation statement and turns each answer into
 * either an accepted flag or the stored entity, while last_revision and changes_after read the
 * counter and the entities newer than a cursor. Desktop state is read and upserted outside any
 * exchange.
 */
#include "store/postgres_connection.hpp"
#include "sync/sync_store.hpp"

#include <array>

namespace nox::service {

namespace {

// Every statement is IF NOT EXISTS, so applying the schema again to an existing database changes
// nothing. sync_mutations maps each applied mutation id to the revision it produced, which lets a
// repeated mutation be answered as accepted without writing it twice. The (account, revision)
// index serves changes_after.
constexpr std::array<const char*, 5> schema = {
    "CREATE TABLE IF NOT EXISTS sync_accounts (account TEXT PRIMARY KEY, revision BIGINT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS sync_entities (account TEXT NOT NULL, domain TEXT NOT NULL, "
    "entity_id TEXT NOT NULL, value TEXT, revision BIGINT NOT NULL, deleted BOOLEAN NOT NULL, "
    "updated_at BIGINT NOT NULL, device_id TEXT NOT NULL, PRIMARY KEY (account, domain, "
    "entity_id))",
    "CREATE INDEX IF NOT EXISTS sync_entities_by_revision ON sync_entities (account, revision)",
    "CREATE TABLE IF NOT EXISTS sync_mutations (account TEXT NOT NULL, mutation_id TEXT NOT NULL, "
    "revision BIGINT NOT NULL, PRIMARY KEY (account, mutation_id))",
    "CREATE TABLE IF NOT EXISTS desktop_states (account TEXT PRIMARY KEY, records TEXT NOT NULL, "
    "updated_at BIGINT NOT NULL)",
};

// Ends with a space so a WHERE clause can be appended, and its column order is the one entity_from
// reads.
constexpr const char* entity_columns =
    "SELECT domain, entity_id, value, revision, deleted, updated_at, device_id FROM sync_entities ";

// The entity columns from `first` on.
SyncEntity entity_from(const PgResult& rows, int row, int first = 0) {
    // Reads columns first to first+6 as domain, entity id, value, revision, deleted, updated at
    // and device id. apply passes first = 1 because column 0 of its answer is the accepted flag.
    SyncEntity entity{std::string(rows.text(row, first)),
                      std::string(rows.text(row, first + 1)),
                      std::nullopt,
                      rows.integer(row, first + 3),
                      rows.boolean(row, first + 4),
                      rows.integer(row, first + 5),
                      std::string(rows.text(row, first + 6))};
    // A NULL value stays std::nullopt instead of becoming an empty string.
    if (!rows.is_null(row, first + 2))
        entity.value = std::string(rows.text(row, first + 2));
    return entity;
}

// One mutation; the mutations of a request go in one pipeline, one round trip for them all. The
// counter moves, and the entity and the mutation id are written, only for a mutation id not seen
// before whose base is the stored revision (or that finds nothing stored); the one row answers
// whether it is accepted, and the stored entity. Every part reads the rows as they were before the
// statement.
//   $1 account, $2 mutation id, $3 domain, $4 entity id, $5 base revision, $6 value,
//   $7 deleted, $8 updated at, $9 device id
constexpr const char* apply_mutation = R"SQL(
WITH earlier AS (
    SELECT revision FROM sync_mutations WHERE account = $1 AND mutation_id = $2
), stored AS (
    SELECT domain, entity_id, value, revision, deleted, updated_at, device_id FROM sync_entities
    WHERE account = $1 AND domain = $3 AND entity_id = $4
), counter AS (
    UPDATE sync_accounts SET revision = revision + 1
    WHERE account = $1 AND NOT EXISTS (SELECT FROM earlier)
        AND NOT EXISTS (SELECT FROM stored WHERE revision <> $5::bigint)
    RETURNING revision
), written AS (
    INSERT INTO sync_entities (account, domain, entity_id, value, revision, deleted, updated_at,
                               device_id)
    SELECT $1, $3, $4, $6::text, revision, $7::boolean, $8::bigint, $9 FROM counter
    ON CONFLICT (account, domain, entity_id) DO UPDATE SET value = excluded.value,
        revision = excluded.revision, deleted = excluded.deleted,
        updated_at = excluded.updated_at, device_id = excluded.device_id
), remembered AS (
    INSERT INTO sync_mutations (account, mutation_id, revision)
    SELECT $1, $2, revision FROM counter
)
SELECT EXISTS (SELECT FROM earlier) OR EXISTS (SELECT FROM counter), stored.*
FROM (VALUES (1)) AS one LEFT JOIN stored ON true
)SQL";

// Works on one connection inside exchange's transaction and keeps only a reference to it and a
// view of the account, so it must not outlive the exchange call that made it.
class PostgresSyncTransaction final : public SyncTransaction {
  public:
    PostgresSyncTransaction(PgConnection& connection, std::string_view account)
        : connection_(connection), account_(account) {}

    std::expected<std::vector<SyncOutcome>, std::string>
    apply(std::span<const SyncChange> changes) override {
        std::vector<std::vector<PgValue>> runs;
        runs.reserve(changes.size());
        for (const auto& [entity, base_revision, mutation_id] : changes)
            runs.push_back({account_, mutation_id, entity.domain, entity.entity_id, base_revision,
                            entity.value, entity.deleted, entity.updated_at, entity.device_id});
        // Prepared under the name nox_sync_apply; each run binds the nine parameters in the order
        // listed above apply_mutation.
        auto answers = connection_.execute_prepared_each("nox_sync_apply", apply_mutation, runs);
        if (!answers)
            return std::unexpected(answers.error());
        std::vector<SyncOutcome> outcomes;
        for (const auto& rows : *answers) {
            // Column 0 is the accepted flag. Suppose the entity is stored at revision 7 and the
            // counter is 12. A base of 7 moves the counter to 13 and writes the entity at 13, so
            // the answer is accepted. A base of 6 changes nothing, and the answer carries the
            // stored entity at revision 7.
            if (rows.boolean(0, 0))
                outcomes.push_back({true, std::nullopt});
            else if (rows.is_null(0, 1)) // refused with nothing stored: no counter row
                return std::unexpected("the account's sync revision is missing");
            else
                outcomes.push_back({false, entity_from(rows, 0, 1)});
        }
        // One outcome per answer, in the order the answers came back, or no outcomes at all if any
        // answer is a refusal with nothing stored.
        return outcomes;
    }

    std::expected<std::int64_t, std::string> last_revision() override {
        auto rows = connection_.execute("SELECT revision FROM sync_accounts WHERE account = $1",
                                        {account_});
        if (!rows)
            return std::unexpected(rows.error());
        // An account without a counter row reads as revision 0; inside exchange the row always
        // exists because it is inserted first.
        return rows->rows() == 0 ? 0 : rows->integer(0, 0);
    }

    std::expected<std::vector<SyncEntity>, std::string> changes_after(std::int64_t cursor,
                                                                      std::size_t limit) override {
        // Returns entities strictly newer than cursor, oldest first, at most limit of them. With
        // cursor 13 and limit 2, entities at revisions 14, 15 and 17 give back 14 and 15. An
        // entity appears only at its latest revision, because each write replaces its row.
        auto rows = connection_.execute(std::string(entity_columns) +
                                            "WHERE account = $1 AND revision > $2 "
                                            "ORDER BY revision LIMIT $3",
                                        {account_, cursor, limit});
        if (!rows)
            return std::unexpected(rows.error());
        std::vector<SyncEntity> changes;
        for (int row = 0; row < rows->rows(); ++row)
            changes.push_back(entity_from(*rows, row));
        return changes;
    }

  private:
    PgConnection& connection_;
    std::string_view account_;
};

// Holds the shared pool; each method takes its connection from it.
class PostgresSyncStore final : public SyncStore {
  public:
    explicit PostgresSyncStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)) {}

    std::expected<void, std::string> exchange(std::string_view account,
                                              const SyncWork& work) override {
        // The counter-row lock and the caller's work run on one pooled connection in one
        // transaction, so the row lock is held until that transaction ends.
        return pool_->transaction(
            [&](PgConnection& connection) -> std::expected<void, std::string> {
                // The account's counter row, made or locked in one statement: exchanges of one
                // account take turns on every instance, those of other accounts go on.
                if (auto locked = connection.execute(
                        "INSERT INTO sync_accounts (account, revision) VALUES ($1, 0) ON CONFLICT "
                        "(account) DO UPDATE SET revision = sync_accounts.revision",
                        {account});
                    !locked)
                    return std::unexpected(locked.error());
                // Built on the stack and passed by reference, so work may use it only during this
                // call.
                PostgresSyncTransaction transaction(connection, account);
                return work(transaction);
            });
    }

    std::expected<std::optional<DesktopState>, std::string>
    desktop_state(std::string_view account) override {
        auto rows = pool_->execute(
            "SELECT records, updated_at FROM desktop_states WHERE account = $1", {account});
        if (!rows)
            return std::unexpected(rows.error());
        // A missing row yields an empty optional, not an error.
        if (rows->rows() == 0)
            return std::optional<DesktopState>{};
        return DesktopState{std::string(rows->text(0, 0)), rows->integer(0, 1)};
    }

    std::expected<void, std::string> put_desktop_state(std::string_view account,
                                                       const DesktopState& state) override {
        // Upsert: a later put replaces records and updated_at outright, whatever updated_at was
        // stored.
        auto stored = pool_->execute(
            "INSERT INTO desktop_states (account, records, updated_at) VALUES ($1, $2, $3) "
            "ON CONFLICT (account) DO UPDATE SET records = excluded.records, updated_at = "
            "excluded.updated_at",
            {account, state.records_json, state.updated_at});
        if (!stored)
            return std::unexpected(stored.error());
        return {};
    }

  private:
    std::shared_ptr<PgPool> pool_;
};

} // namespace

std::expected<std::unique_ptr<SyncStore>, std::string>
open_postgres_sync_store(std::shared_ptr<PgPool> pool) {
    // The schema is applied before the store exists, so a store is only handed out for a database
    // that has the tables.
    if (auto applied = pool->apply_schema(schema); !applied)
        return std::unexpected(applied.error());
    return std::make_unique<PostgresSyncStore>(std::move(pool));
}

} // namespace nox::service
