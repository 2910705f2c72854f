#include "store/postgres_connection.hpp"
#include "sync/sync_store.hpp"

#include <array>

namespace nox::service {

namespace {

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

constexpr const char* entity_columns =
    "SELECT domain, entity_id, value, revision, deleted, updated_at, device_id FROM sync_entities ";

SyncEntity entity_from(const PgResult& rows, int row) {
    SyncEntity entity{
        std::string(rows.text(row, 0)), std::string(rows.text(row, 1)), std::nullopt,
        rows.integer(row, 3),           rows.boolean(row, 4),           rows.integer(row, 5),
        std::string(rows.text(row, 6))};
    if (!rows.is_null(row, 2))
        entity.value = std::string(rows.text(row, 2));
    return entity;
}

class PostgresSyncTransaction final : public SyncTransaction {
  public:
    PostgresSyncTransaction(PgConnection& connection, std::string_view account)
        : connection_(connection), account_(account) {}

    std::expected<std::optional<std::int64_t>, std::string>
    accepted_revision(std::string_view mutation_id) override {
        auto rows = connection_.execute(
            "SELECT revision FROM sync_mutations WHERE account = $1 AND mutation_id = $2",
            {account_, mutation_id});
        if (!rows)
            return std::unexpected(rows.error());
        if (rows->rows() == 0)
            return std::optional<std::int64_t>{};
        return rows->integer(0, 0);
    }

    std::expected<std::optional<SyncEntity>, std::string>
    entity(std::string_view domain, std::string_view entity_id) override {
        auto rows = connection_.execute(std::string(entity_columns) +
                                            "WHERE account = $1 AND domain = $2 AND entity_id = $3",
                                        {account_, domain, entity_id});
        if (!rows)
            return std::unexpected(rows.error());
        if (rows->rows() == 0)
            return std::optional<SyncEntity>{};
        return entity_from(*rows, 0);
    }

    std::expected<std::int64_t, std::string> last_revision() override {
        auto rows = connection_.execute("SELECT revision FROM sync_accounts WHERE account = $1",
                                        {account_});
        if (!rows)
            return std::unexpected(rows.error());
        return rows->rows() == 0 ? 0 : rows->integer(0, 0);
    }

    std::expected<std::int64_t, std::string> write(SyncEntity entity,
                                                   std::string_view mutation_id) override {
        auto counter = connection_.execute("UPDATE sync_accounts SET revision = revision + 1 WHERE "
                                           "account = $1 RETURNING revision",
                                           {account_});
        if (!counter)
            return std::unexpected(counter.error());
        const auto revision = counter->integer(0, 0);
        auto written = connection_.execute(
            "INSERT INTO sync_entities (account, domain, entity_id, value, revision, deleted, "
            "updated_at, device_id) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (account, "
            "domain, entity_id) DO UPDATE SET value = excluded.value, revision = "
            "excluded.revision, "
            "deleted = excluded.deleted, updated_at = excluded.updated_at, device_id = "
            "excluded.device_id",
            {account_, entity.domain, entity.entity_id, entity.value, revision, entity.deleted,
             entity.updated_at, entity.device_id});
        if (!written)
            return std::unexpected(written.error());
        auto remembered = connection_.execute(
            "INSERT INTO sync_mutations (account, mutation_id, revision) VALUES ($1, $2, $3)",
            {account_, mutation_id, revision});
        if (!remembered)
            return std::unexpected(remembered.error());
        return revision;
    }

    std::expected<std::vector<SyncEntity>, std::string> changes_after(std::int64_t cursor,
                                                                      std::size_t limit) override {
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

class PostgresSyncStore final : public SyncStore {
  public:
    explicit PostgresSyncStore(std::shared_ptr<PgPool> pool) : pool_(std::move(pool)) {}

    std::expected<void, std::string> exchange(std::string_view account,
                                              const SyncWork& work) override {
        return pool_->transaction(
            [&](PgConnection& connection) -> std::expected<void, std::string> {
                // The account's counter row, locked: exchanges of one account take turns on every
                // instance, those of other accounts go on.
                if (auto row = connection.execute("INSERT INTO sync_accounts (account, revision) "
                                                  "VALUES ($1, 0) ON CONFLICT (account) DO NOTHING",
                                                  {account});
                    !row)
                    return std::unexpected(row.error());
                if (auto locked = connection.execute(
                        "SELECT revision FROM sync_accounts WHERE account = $1 FOR UPDATE",
                        {account});
                    !locked)
                    return std::unexpected(locked.error());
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
        if (rows->rows() == 0)
            return std::optional<DesktopState>{};
        return DesktopState{std::string(rows->text(0, 0)), rows->integer(0, 1)};
    }

    std::expected<void, std::string> put_desktop_state(std::string_view account,
                                                       const DesktopState& state) override {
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
    if (auto applied = pool->apply_schema(schema); !applied)
        return std::unexpected(applied.error());
    return std::make_unique<PostgresSyncStore>(std::move(pool));
}

} // namespace nox::service
