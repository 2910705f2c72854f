#pragma once

#include <boost/json.hpp>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace nox::service {

class PgPool;

// One stored revision of a guide: the whole guide as editors sent it, plus what the store
// indexes. Members it does not know are kept unchanged.
struct StoredGuide {
    std::string id;
    std::string status;
    std::int64_t revision = 0;
    boost::json::object body;
};

struct GuideAuditEntry {
    std::int64_t revision = 0;
    std::string status;
    std::string author; // the editor who made the revision
    std::int64_t changed_at = 0;
    std::string payload_hash;
};

// The editorial copy of the guides, with every revision's audit entry.
class GuideStore {
  public:
    virtual ~GuideStore() = default;

    // Adds each guide that is not there yet as revision 1 (the first start after an import).
    virtual std::expected<void, std::string> seed(const std::vector<StoredGuide>& guides,
                                                  std::int64_t now) = 0;
    virtual std::expected<std::vector<StoredGuide>, std::string>
    list(const std::optional<std::string>& status) = 0;
    virtual std::expected<std::optional<StoredGuide>, std::string> find(const std::string& id) = 0;
    // Writes `guide` as the next revision of its id and appends the audit entry, in one
    // transaction. Nothing when `expected_revision` is given and is not the stored one.
    virtual std::expected<std::optional<StoredGuide>, std::string>
    save(StoredGuide guide, std::optional<std::int64_t> expected_revision,
         const std::string& editor, std::int64_t now) = 0;
    // False when there was no such guide. Its audit stays.
    virtual std::expected<bool, std::string> remove(const std::string& id) = 0;
    virtual std::expected<std::vector<GuideAuditEntry>, std::string>
    audit(const std::string& id) = 0;
};

std::expected<std::unique_ptr<GuideStore>, std::string>
open_sqlite_guide_store(const std::filesystem::path& file);

std::expected<std::unique_ptr<GuideStore>, std::string>
open_postgres_guide_store(std::shared_ptr<PgPool> pool);

} // namespace nox::service
