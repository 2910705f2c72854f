/*
 * Checks JSON sync mutations and keeps them in the sync_outbox table, where they are listed oldest
 * first, deleted when acknowledged, or marked with an attempt count and error text when they fail.
 * A separate sync_activity table holds a log trimmed to its newest 100 rows. Every command runs
 * its SQL inside database.locked, and enqueue and acknowledge also run in a transaction, so an
 * early return leaves the outbox as it was. Enqueue runs check_sync_mutation on each element and
 * keeps at most one queued mutation per (domain, entity) pair. A QueuedPairs map, filled by one
 * scan, names the rows to delete before each insert and records each new insert.
 */
#include "persistence/outbox.hpp"

#include "support/json_reader.hpp"
#include "support/json_text.hpp"
#include "support/timestamp.hpp"
#include "support/utf8.hpp"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace nox::persistence {

namespace {

using Error = std::unexpected<std::string>;

// Domains that is_accepted_sync_domain accepts, compared byte for byte, so case matters:
// NOX-ROUTES-V1 is refused.
constexpr std::array<std::string_view, 8> accepted_domains = {
    "nox-journal-v1", "nox-loot-v1",       "nox-preferences-v1",
    "nox-routes-v1",  "nox-operations-v1", "nox-inventory-accounting-v1",
    "quest-progress", "planning",
};

// Gives a view only when the member exists and is a JSON string. A missing member and a member of
// another type both give nullopt, so a numeric domain reports a missing domain. The view points
// into object's storage and is valid only while object lives.
std::optional<std::string_view> string_member(const json::object& object, std::string_view name) {
    const auto* found = object.if_contains(name);
    if (!found || !found->is_string())
        return std::nullopt;
    const auto& text = found->get_string();
    return std::string_view(text.data(), text.size());
}

// Parses into a throwaway monotonic arena and keeps only the error code. The parsed value is
// dropped and the arena is freed on return.
bool is_valid_json_text(std::string_view text) {
    json::monotonic_resource arena;
    boost::system::error_code error;
    read_json(text, error, &arena);
    return !error;
}

} // namespace

bool is_accepted_sync_domain(std::string_view domain) {
    return std::ranges::find(accepted_domains, domain) != accepted_domains.end();
}

// Runs the checks in a fixed order and returns the first failure, so a mutation with a short id
// and no domain reports the id. The returned views point into mutation, which must outlive them.
std::expected<CheckedMutation, std::string> check_sync_mutation(const json::value& mutation) {
    const auto* object = mutation.if_object();
    if (!object)
        return Error("sync mutation must be an object");
    const auto id = string_member(*object, "mutation_id");
    // Sizes are counted in bytes, and 8 to 100 pass, so an id of four two-byte letters is long
    // enough.
    if (!id || id->size() < 8 || id->size() > 100)
        return Error("invalid mutation id");
    const auto domain = string_member(*object, "domain");
    if (!domain)
        return Error("missing sync domain");
    if (!is_accepted_sync_domain(*domain))
        return Error("unsupported sync domain");
    const auto entity = string_member(*object, "entity_id");
    // Entity ids take 1 to 180 bytes.
    if (!entity || entity->empty() || entity->size() > 180)
        return Error("invalid sync entity");
    const auto* revision = object->if_contains("base_revision");
    // A non-negative int64 or any uint64 passes. Boost.JSON holds 3.0 as a double, so it is
    // refused like 1.5, a string or null.
    if (!revision ||
        !((revision->is_int64() && revision->get_int64() >= 0) || revision->is_uint64()))
        return Error("invalid base revision");
    // Only a string value is checked, as JSON text of at most 2 000 000 bytes, so an empty string
    // or a lone opening brace is refused. An object, number, null or absent value passes
    // unchecked.
    if (const auto* value = object->if_contains("value"); value && value->is_string()) {
        const auto& text = value->get_string();
        const std::string_view view(text.data(), text.size());
        if (view.size() > 2'000'000 || !is_valid_json_text(view))
            return Error("invalid sync value");
    }
    return CheckedMutation{*id, *domain, *entity};
}

namespace {

// The queued mutations of each (domain, entity) pair, read from the outbox once per call.
// The outbox's rule removes a pair's queued mutation with
//   DELETE FROM sync_outbox WHERE json_extract(payload_json,'$.domain')=?1
//                             AND json_extract(payload_json,'$.entity_id')=?2
// which reads every queued payload for every element (500 elements replacing 500 queued
// ones: 250 000 JSON reads, over 100 ms). The same rows are found here with one read of the
// same json_extract values, then deleted by their key; the outbox ends exactly the same.
class QueuedPairs {
  public:
    // Fills the map from one scan of the whole outbox, before the first remove. A failing step
    // fails the load and with it the enqueue; a stored payload that json_extract cannot read gives
    // "malformed JSON" in the tests.
    std::expected<void, std::string> load(Connection& connection) {
        auto statement =
            connection.prepare("SELECT mutation_id,json_extract(payload_json,'$.domain'),"
                               "json_extract(payload_json,'$.entity_id') FROM sync_outbox");
        if (!statement)
            return Error(std::move(statement.error()));
        for (;;) {
            auto row = statement->step();
            if (!row)
                return Error(std::move(row.error()));
            // A successful step with no row ends the scan.
            if (!*row)
                return {};
            // Only text equals the bound text, as in the statement's comparison.
            if (statement->column_is_text(1) && statement->column_is_text(2))
                ids_[key(statement->column_text(1), statement->column_text(2))].emplace_back(
                    statement->column_text(0));
        }
    }

    // Deletes the queued mutations of the pair.
    std::expected<void, std::string> remove(Connection& connection, std::string_view domain,
                                            std::string_view entity) {
        // A pair never recorded has nothing queued, so nothing is deleted and no statement is
        // prepared.
        const auto found = ids_.find(key(domain, entity));
        if (found == ids_.end())
            return {};
        auto statement = connection.prepare("DELETE FROM sync_outbox WHERE mutation_id=?1");
        if (!statement)
            return Error(std::move(statement.error()));
        // Each id is bound and run in turn, and reset readies the statement for the next binding.
        for (const auto& id : found->second) {
            if (auto deleted = statement->bind(1, std::string_view(id)).run(); !deleted)
                return deleted;
            statement->reset();
        }
        // Erasing the entry makes a second remove of the same pair a no-op until add records a new
        // id for it.
        ids_.erase(found);
        return {};
    }

    // Records an id just inserted, so a later element of the same batch with the same pair deletes
    // it. Of two mutations for one pair in a batch, only the last stays queued.
    void add(std::string_view domain, std::string_view entity, std::string_view id) {
        ids_[key(domain, entity)].emplace_back(id);
    }

  private:
    // Prefixes the domain's byte count as raw size_t bytes. ("ab","c") and ("a","bc") join to the
    // same text but get different keys.
    static std::string key(std::string_view domain, std::string_view entity) {
        std::string out;
        out.reserve(domain.size() + entity.size() + 9);
        const auto size = domain.size();
        out.append(reinterpret_cast<const char*>(&size),
                   sizeof size); // the length keeps the split unique
        out.append(domain);
        return out.append(entity);
    }

    // Maps key() of a pair to the mutation ids queued for it.
    std::unordered_map<std::string, std::vector<std::string>> ids_;
};

} // namespace

// A batch over max_sync_mutations is refused before the lock is taken, so that error comes back
// even when the lock is poisoned. An empty batch commits an empty transaction.
std::expected<void, std::string> sync_outbox_enqueue(Database& database,
                                                     const json::array& mutations) {
    if (mutations.size() > max_sync_mutations)
        return Error("too many sync mutations");
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        auto transaction = connection.begin();
        if (!transaction)
            return Error(std::move(transaction.error()));
        // Loaded only once the first element has passed its checks. An element's own error is
        // therefore reported ahead of a scan failure, and a batch that fails its first check never
        // scans.
        std::optional<QueuedPairs> queued;
        for (const auto& mutation : mutations) {
            auto checked = check_sync_mutation(mutation);
            if (!checked)
                return Error(std::move(checked.error()));
            if (!queued) {
                queued.emplace();
                if (auto loaded = queued->load(connection); !loaded)
                    return loaded;
            }
            // Deleting before inserting leaves one row per pair. An element whose own id is
            // already queued for this pair has that row deleted and then inserted anew.
            if (auto removed = queued->remove(connection, checked->domain, checked->entity_id);
                !removed)
                return removed;
            // The payload is the canonical JSON of the whole element, keys sorted, so members
            // beyond the checked ones are kept. Each element gets its own timestamp.
            const std::string payload = to_canonical_json(mutation);
            const std::string now = timestamp_now();
            auto statement = connection.prepare(
                "INSERT OR IGNORE INTO sync_outbox(mutation_id,payload_json,created_at) "
                "VALUES(?1,?2,?3)");
            if (!statement)
                return Error(std::move(statement.error()));
            auto inserted = statement->bind(1, checked->mutation_id)
                                .bind(2, std::string_view(payload))
                                .bind(3, std::string_view(now))
                                .run();
            if (!inserted)
                return inserted;
            // An id already queued for another entity: silently not queued.
            if (connection.changes() == 1)
                queued->add(checked->domain, checked->entity_id, checked->mutation_id);
        }
        return transaction->commit();
    });
}

std::expected<json::array, std::string> sync_outbox_list(Database& database, std::size_t limit) {
    // Clamped to 1 through max_sync_mutations: 0 lists one row and SIZE_MAX lists 500. The value
    // is then cast to a 64-bit integer for binding.
    const auto effective =
        static_cast<std::int64_t>(std::clamp<std::size_t>(limit, 1, max_sync_mutations));
    return database.locked([&](Connection& connection) -> std::expected<json::array, std::string> {
        auto statement =
            connection.prepare("SELECT payload_json FROM sync_outbox ORDER BY created_at LIMIT ?1");
        if (!statement)
            return Error(std::move(statement.error()));
        statement->bind(1, effective);
        json::array mutations;
        for (;;) {
            auto row = statement->step();
            if (!row)
                return Error(std::move(row.error()));
            if (!*row)
                return mutations;
            boost::system::error_code error;
            // A stored payload that does not parse fails the whole list instead of being skipped.
            auto payload = read_json(statement->column_text(0), error);
            if (error)
                return Error(json_error_text(error));
            mutations.push_back(std::move(payload));
        }
    });
}

// Deletes the rows of the first max_sync_mutations ids in one transaction and ignores later ids.
// An unknown id deletes nothing without error, and an empty list commits an empty transaction.
std::expected<void, std::string>
sync_outbox_acknowledge(Database& database, const std::vector<std::string>& mutation_ids) {
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        auto transaction = connection.begin();
        if (!transaction)
            return Error(std::move(transaction.error()));
        const auto count = std::min(mutation_ids.size(), max_sync_mutations);
        for (std::size_t i = 0; i < count; ++i) {
            auto statement = connection.prepare("DELETE FROM sync_outbox WHERE mutation_id=?1");
            if (!statement)
                return Error(std::move(statement.error()));
            if (auto deleted = statement->bind(1, std::string_view(mutation_ids[i])).run();
                !deleted)
                return deleted;
        }
        return transaction->commit();
    });
}

// Raises attempts and sets last_error for each of the first max_sync_mutations ids, and the rows
// stay queued. There is no transaction, so each update stands alone; a failing one returns with
// the earlier updates already applied.
std::expected<void, std::string> sync_outbox_fail(Database& database,
                                                  const std::vector<std::string>& mutation_ids,
                                                  std::string_view error) {
    // Keeps the first 500 UTF-8 characters, so 600 two-byte characters leave 1000 bytes. kept
    // views error and is used only during the call.
    const std::string_view kept = utf8_prefix(error, 500);
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        const auto count = std::min(mutation_ids.size(), max_sync_mutations);
        for (std::size_t i = 0; i < count; ++i) {
            auto statement = connection.prepare(
                "UPDATE sync_outbox SET attempts=attempts+1,last_error=?1 WHERE mutation_id=?2");
            if (!statement)
                return Error(std::move(statement.error()));
            if (auto updated =
                    statement->bind(1, kept).bind(2, std::string_view(mutation_ids[i])).run();
                !updated)
                return updated;
        }
        return {};
    });
}

std::expected<std::int64_t, std::string> sync_outbox_count(Database& database) {
    return database.locked([](Connection& connection) -> std::expected<std::int64_t, std::string> {
        auto statement = connection.prepare("SELECT COUNT(*) FROM sync_outbox");
        if (!statement)
            return Error(std::move(statement.error()));
        auto row = statement->step();
        if (!row)
            return Error(std::move(row.error()));
        // 0 covers a step that yields no row.
        return *row ? statement->column_int64(0) : 0;
    });
}

// Status and detail are checked before the lock is taken, so a refusal is reported even when the
// lock is poisoned. The status must be one of three lower-case words and the detail a JSON object,
// stored in canonical form.
std::expected<void, std::string> sync_activity_record(Database& database, std::string_view status,
                                                      const json::value& detail) {
    if ((status != "success" && status != "failure" && status != "conflict") || !detail.is_object())
        return Error("invalid sync activity");
    const std::string detail_json = to_canonical_json(detail);
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        // Insert and trim share the lock but not a transaction, so a failed trim leaves the new
        // row in place.
        const std::string now = timestamp_now();
        {
            auto statement = connection.prepare(
                "INSERT INTO sync_activity(status,detail_json,created_at) VALUES(?1,?2,?3)");
            if (!statement)
                return Error(std::move(statement.error()));
            auto inserted = statement->bind(1, status)
                                .bind(2, std::string_view(detail_json))
                                .bind(3, std::string_view(now))
                                .run();
            if (!inserted)
                return inserted;
        }
        // Keeps the 100 highest ids. After the 101st insert, ids 2 to 101 remain.
        auto trim = connection.prepare("DELETE FROM sync_activity WHERE id NOT IN (SELECT id FROM "
                                       "sync_activity ORDER BY id DESC LIMIT 100)");
        if (!trim)
            return Error(std::move(trim.error()));
        return trim->run();
    });
}

// Returns the 20 newest entries, highest id first. Each is an object of createdAt, detail, id and
// status.
std::expected<json::array, std::string> sync_activity_list(Database& database) {
    return database.locked([](Connection& connection) -> std::expected<json::array, std::string> {
        auto statement = connection.prepare(
            "SELECT id,status,detail_json,created_at FROM sync_activity ORDER BY id DESC LIMIT 20");
        if (!statement)
            return Error(std::move(statement.error()));
        json::array entries;
        for (;;) {
            auto row = statement->step();
            if (!row)
                return Error(std::move(row.error()));
            if (!*row)
                return entries;
            boost::system::error_code error;
            json::value detail = read_json(statement->column_text(2), error);
            // A detail that does not parse becomes null instead of failing the list, unlike
            // payloads in sync_outbox_list.
            if (error)
                detail = nullptr;
            json::object entry;
            entry["createdAt"] = statement->column_text(3);
            entry["detail"] = std::move(detail);
            entry["id"] = statement->column_int64(0);
            entry["status"] = statement->column_text(1);
            entries.push_back(std::move(entry));
        }
    });
}

} // namespace nox::persistence
