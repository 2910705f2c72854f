#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace nox::service {

// One stored revision of a synchronised entity. A deletion keeps its row (value empty) so that
// other devices learn of it through their cursor.
struct SyncEntity {
    std::string domain;
    std::string entity_id;
    std::optional<std::string> value; // JSON text
    std::int64_t revision = 0;        // the account's revision counter when it was written
    bool deleted = false;
    std::int64_t updated_at = 0;
    std::string device_id;
};

// The desktop's whole-state copy (the older protocol): a JSON object of store key to text.
struct DesktopState {
    std::string records_json;
    std::int64_t updated_at = 0;
};

// One mutation as a store applies it.
struct SyncChange {
    SyncEntity entity; // its revision is given when written
    std::int64_t base_revision = 0;
    std::string mutation_id;
};

// What became of one mutation: accepted (now or by an earlier request), or refused because the
// stored entity has another revision than the mutation's base.
struct SyncOutcome {
    bool accepted = false;
    std::optional<SyncEntity> current; // the stored entity, when refused
};

// One account's synchronised data inside one transaction.
class SyncTransaction {
  public:
    virtual ~SyncTransaction() = default;

    // Applies the changes in order, each after those before it, and answers what became of each.
    // A mutation id this account's devices sent before is accepted again and writes nothing (a
    // device that lost an answer sends it again). Otherwise, when no entity is stored or the
    // stored one has the change's base revision, the entity is written as the account's next
    // revision and the mutation id remembered with it; else the change is refused with the
    // stored entity.
    virtual std::expected<std::vector<SyncOutcome>, std::string>
    apply(std::span<const SyncChange> changes) = 0;
    // The account's highest revision so far (0 for none).
    virtual std::expected<std::int64_t, std::string> last_revision() = 0;
    // Entities with a revision above `cursor`, ascending, at most `limit`.
    virtual std::expected<std::vector<SyncEntity>, std::string>
    changes_after(std::int64_t cursor, std::size_t limit) = 0;
};

using SyncWork = std::function<std::expected<void, std::string>(SyncTransaction&)>;

// Where the service keeps what the desktop apps synchronise, per account (its e-mail key).
class SyncStore {
  public:
    virtual ~SyncStore() = default;

    // Runs `work` in one transaction for the account, after any other exchange of the same
    // account has finished; a failure of `work` leaves nothing written.
    virtual std::expected<void, std::string> exchange(std::string_view account,
                                                      const SyncWork& work) = 0;

    virtual std::expected<std::optional<DesktopState>, std::string>
    desktop_state(std::string_view account) = 0;
    virtual std::expected<void, std::string> put_desktop_state(std::string_view account,
                                                               const DesktopState& state) = 0;
};

std::expected<std::unique_ptr<SyncStore>, std::string>
open_sqlite_sync_store(const std::filesystem::path& file);

class PgPool;
// The same tables on a PostgreSQL server, created when missing.
std::expected<std::unique_ptr<SyncStore>, std::string>
open_postgres_sync_store(std::shared_ptr<PgPool> pool);

} // namespace nox::service
