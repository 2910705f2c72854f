/*
 * Guards and runs the key-value store of persisted app state. A key must be one of a fixed set of
 * names or a quest-graph cache name with a known language and mode. A value must pass size, JSON,
 * object, holder-member and per-key outline checks before any write. Reads, writes, removals and
 * imports each run their SQL inside Database::locked; writes and removals open a transaction that
 * is committed last. Writing or removing the journal key also rebuilds or clears the journal
 * tables in that same transaction, so app_state and those tables change together, and ScratchArena
 * supplies a per-thread reusable parse buffer for values that are kept parsed.
 */
#include "persistence/key_value.hpp"

#include "persistence/journal_tables.hpp"
#include "support/json_reader.hpp"
#include "support/timestamp.hpp"

#include <algorithm>
#include <array>
#include <memory>

namespace nox::persistence {

namespace {

// Exact, case-sensitive names; a key with extra whitespace, a different version number or a
// trailing NUL matches no entry.
constexpr std::array<std::string_view, 8> store_keys = {
    "nox-journal-v1",    "nox-loot-v1",
    "nox-knowledge-v1",  "nox-preferences-v1",
    "nox-routes-v1",     "nox-inventory-accounting-v1",
    "nox-operations-v1", "nox-preparation-needs-v1",
};
// The language:mode suffixes a quest-graph cache key may end with; they are compared as whole
// strings, so "ru:pvE" or "ru:pve:" is refused.
constexpr std::array<std::string_view, 6> quest_graph_variants = {
    "ru:pve", "en:pve", "zh:pve", "ru:regular", "en:regular", "zh:regular",
};

// True only when the key is the prefix followed by exactly one listed suffix; e.g.
// "nox-quest-graph-v2:zh:regular" leaves "zh:regular" after the 19-byte prefix, which is listed,
// while the bare prefix leaves an empty suffix, which is not.
bool is_quest_graph_key(std::string_view key, std::string_view prefix) {
    return key.starts_with(prefix) &&
           std::ranges::find(quest_graph_variants, key.substr(prefix.size())) !=
               quest_graph_variants.end();
}

// Returns null when the name is absent, which every caller treats as a failed shape check.
const json::value* member(const json::object& object, std::string_view name) {
    return object.if_contains(name);
}

// Rule 5: the outline of the "state" object for the four keys that have one.
std::expected<void, std::string> check_outline(std::string_view key, const json::object& state) {
    // Accepts only when the member exists, is an array and has at most `limit` elements, so the
    // limit itself passes: 500 loot items are accepted, 501 are not.
    const auto array_at_most = [&](std::string_view name, std::size_t limit) {
        const auto* found = member(state, name);
        return found && found->is_array() && found->get_array().size() <= limit;
    };
    // Keys with no branch here, such as the operations key or any quest-graph key, pass with any
    // object state.
    if (key == "nox-loot-v1") {
        if (!array_at_most("items", 500))
            return std::unexpected(std::string("loot state has an invalid shape"));
    } else if (key == "nox-routes-v1") {
        if (!array_at_most("waypoints", 200))
            return std::unexpected(std::string("routes state has an invalid shape"));
    } else if (key == journal_key) {
        // The journal's history must be an array, but its length has no bound here.
        const auto* history = member(state, "history");
        if (!history || !history->is_array())
            return std::unexpected(std::string("journal state has an invalid shape"));
    } else if (key == "nox-knowledge-v1") {
        // Records must be an object, not an array, with at most 5000 members.
        const auto* records = member(state, "records");
        if (!records || !records->is_object() || records->get_object().size() > 5000)
            return std::unexpected(std::string("knowledge state has an invalid shape"));
    }
    return {};
}

// A parse arena whose memory stays with the thread between calls: the tree of a 2 MB journal
// (several MB) is then built in memory that is already mapped, not in fresh pages every time.
class ScratchArena {
  public:
    // Only the first arena alive on a thread takes the kept buffer; a nested one starts with no
    // buffer and draws everything from its counting upstream. owner_ and upstream_ are declared
    // before resource_, so both exist when resource_ is built from the buffer and &upstream_.
    ScratchArena()
        : owner_(!buffer().in_use),
          resource_(owner_ ? buffer().data.get() : nullptr, owner_ ? buffer().size : 0,
                    json::storage_ptr(&upstream_)) {
        buffer().in_use = true;
    }
    // Runs after the values built on the arena have been destroyed, because callers declare the
    // arena before those values.
    ~ScratchArena() {
        if (!owner_)
            return; // an arena made while another one holds the buffer keeps to its own memory
        // What did not fit is kept for the next call, up to a bound. The values built on the
        // arena are gone by now; the resource never frees the buffer it was given.
        constexpr std::size_t kept_at_most = 64u << 20;
        constexpr std::size_t step = 1u << 20;
        auto& kept = buffer();
        kept.in_use = false;
        if (upstream_.requested && kept.size < kept_at_most) {
            // The new size is the old size, plus what was requested upstream, plus one step,
            // rounded down to a whole MiB and capped at 64 MiB. E.g. an empty buffer and 3 500 000
            // requested bytes give (0 + 3 500 000 + 1 048 576) & ~1 048 575 = 4 194 304, a 4 MiB
            // buffer for the next call.
            const std::size_t wanted =
                std::min(kept_at_most, (kept.size + upstream_.requested + step) & ~(step - 1));
            // make_unique_for_overwrite leaves the bytes uninitialised; this assignment releases
            // the old buffer.
            kept.data = std::make_unique_for_overwrite<unsigned char[]>(wanted);
            kept.size = wanted;
        }
    }
    ScratchArena(const ScratchArena&) = delete;
    ScratchArena& operator=(const ScratchArena&) = delete;

    // Values parsed with this storage take their memory from the monotonic resource and must not
    // outlive this arena.
    json::storage_ptr storage() { return json::storage_ptr(&resource_); }

  private:
    struct Buffer {
        std::unique_ptr<unsigned char[]> data;
        std::size_t size = 0;
        bool in_use = false;
    };
    // One buffer per thread, so calls on different threads never share it; in_use marks that an
    // owner arena currently holds it.
    static Buffer& buffer() {
        thread_local Buffer kept;
        return kept;
    }
    // Counts what the arena needed beyond the buffer.
    struct CountingUpstream : json::memory_resource {
        // Sum of the sizes of every allocation the monotonic resource made beyond the buffer; the
        // destructor reads it to size the next buffer.
        std::size_t requested = 0;
        void* do_allocate(std::size_t n, std::size_t align) override {
            requested += n;
            return ::operator new(n, std::align_val_t(align));
        }
        void do_deallocate(void* p, std::size_t, std::size_t align) override {
            ::operator delete(p, std::align_val_t(align));
        }
        // Two upstreams compare equal only when they are the same object.
        bool do_is_equal(const json::memory_resource& other) const noexcept override {
            return this == &other;
        }
    };

    // Set once in the constructor; only an owner clears in_use and may resize the kept buffer.
    bool owner_;
    CountingUpstream upstream_;
    json::monotonic_resource resource_;
};

// Inserts with schema_version 1, or, for an existing key, replaces only value and updated_at, so a
// row keeps the schema_version it already had. Runs on the caller's connection, inside whatever
// transaction is open there.
std::expected<void, std::string> upsert(Connection& connection, std::string_view key,
                                        std::string_view value) {
    auto statement = connection.prepare(
        "INSERT INTO app_state(key,value,schema_version,updated_at) VALUES(?1,?2,1,?3) "
        "ON CONFLICT(key) DO UPDATE SET value=excluded.value,updated_at=excluded.updated_at");
    if (!statement)
        return std::unexpected(std::move(statement.error()));
    const std::string now = timestamp_now();
    return statement->bind(1, key).bind(2, value).bind(3, std::string_view(now)).run();
}

} // namespace

bool is_quest_graph_v3_key(std::string_view key) {
    return is_quest_graph_key(key, "nox-quest-graph-v3:");
}

bool is_allowed_storage_key(std::string_view key) {
    return std::ranges::find(store_keys, key) != store_keys.end() ||
           is_quest_graph_key(key, "nox-quest-graph-v1:") ||
           is_quest_graph_key(key, "nox-quest-graph-v2:") || is_quest_graph_v3_key(key);
}

// The journal key gets 32 000 000 bytes; every other key gets 2 000 000.
std::size_t max_value_bytes(std::string_view key) {
    return key == journal_key ? max_journal_value_bytes : max_storage_value_bytes;
}

std::expected<void, std::string> check_storage_key(std::string_view key) {
    if (!is_allowed_storage_key(key))
        return std::unexpected(std::string("storage key is not allowed"));
    return {};
}

std::expected<json::value, std::string>
check_storage_value(std::string_view key, std::string_view value, json::storage_ptr storage) {
    // Rule 1 compares the raw byte length before parsing, so an oversized text is refused as too
    // large even when it is not JSON.
    if (value.size() > max_value_bytes(key))
        return std::unexpected(std::string("storage value is too large"));
    boost::system::error_code error;
    // Every parse failure, including trailing text, a second document, a comment, a trailing comma
    // or invalid UTF-8 as the tests show, yields the one JSON error text.
    json::value parsed = read_json(value, error, std::move(storage));
    if (error)
        return std::unexpected(std::string("storage value must be valid JSON"));
    const auto* top = parsed.if_object();
    if (!top)
        return std::unexpected(std::string("storage value must be a JSON object"));
    // The quest-graph cache of version 3 holds its graph beside `cachedAt`, without a state.
    const std::string_view holder = is_quest_graph_v3_key(key) ? "graph" : "state";
    // Rule 4: the holder member must be an object. For a version 3 key a `state` member alone does
    // not count, and for other keys a `graph` member alone does not.
    const auto* state = member(*top, holder);
    if (!state || !state->is_object())
        return std::unexpected(std::string("persisted state has an invalid shape"));
    if (auto outline = check_outline(key, state->get_object()); !outline)
        return std::unexpected(std::move(outline.error()));
    return parsed;
}

std::expected<std::optional<std::string>, std::string> storage_get(Database& database,
                                                                   std::string_view key) {
    if (auto checked = check_storage_key(key); !checked)
        return std::unexpected(std::move(checked.error()));
    // The key is checked before the lock, so a refused key gets its own error even when the lock
    // is poisoned.
    return database.locked(
        [&](Connection& connection) -> std::expected<std::optional<std::string>, std::string> {
            auto statement = connection.prepare("SELECT value FROM app_state WHERE key=?1");
            if (!statement)
                return std::unexpected(std::move(statement.error()));
            statement->bind(1, key);
            auto row = statement->step();
            if (!row)
                return std::unexpected(std::move(row.error()));
            // No row means the key was never written or was removed: a success holding nullopt,
            // not an error.
            if (!*row)
                return std::nullopt;
            // The column text is copied into a string while the statement is still alive.
            return std::string(statement->column_text(0));
        });
}

std::expected<void, std::string> storage_set(Database& database, std::string_view key,
                                             std::string_view value) {
    if (auto checked = check_storage_key(key); !checked)
        return checked;
    // The parsed value lives only for this call; the journal's is read again by the rebuild.
    ScratchArena arena;
    // The arena is declared before `parsed`, so the parsed tree is destroyed first and the arena's
    // destructor finds no live values.
    auto parsed = check_storage_value(key, value, arena.storage());
    if (!parsed)
        return std::unexpected(std::move(parsed.error()));
    // Validation is complete before the lock is taken; from here on, failures come only from the
    // database or the journal rebuild.
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        auto transaction = connection.begin();
        if (!transaction)
            return std::unexpected(std::move(transaction.error()));
        // The rebuild runs before the upsert and inside the same transaction. If the rebuild
        // refuses the journal, the early return skips commit, so app_state and the journal tables
        // stay as they were.
        if (key == journal_key) {
            if (auto rebuilt = rebuild_journal_tables(connection, *parsed); !rebuilt)
                return rebuilt;
        }
        // The text as received is stored, not the parsed tree, so reads give back the value byte
        // for byte.
        if (auto written = upsert(connection, key, value); !written)
            return written;
        return transaction->commit();
    });
}

std::expected<void, std::string> storage_remove(Database& database, std::string_view key) {
    if (auto checked = check_storage_key(key); !checked)
        return checked;
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        auto transaction = connection.begin();
        if (!transaction)
            return std::unexpected(std::move(transaction.error()));
        // Deleting a missing key affects no rows and still succeeds.
        auto statement = connection.prepare("DELETE FROM app_state WHERE key=?1");
        if (!statement)
            return std::unexpected(std::move(statement.error()));
        if (auto deleted = statement->bind(1, key).run(); !deleted)
            return deleted;
        // Clearing the journal tables in the same transaction keeps them empty whenever the
        // journal row is gone.
        if (key == journal_key) {
            if (auto cleared = clear_journal_tables(connection); !cleared)
                return cleared;
        }
        return transaction->commit();
    });
}

std::expected<void, std::string> storage_import(Database& database,
                                                const std::map<std::string, std::string>& records) {
    // One arena serves the whole import; only the journal is parsed onto it.
    ScratchArena arena;
    std::optional<json::value> journal; // moved, so it stays on the arena
    // Every record is checked before the lock, and the first failing one ends the import with its
    // error, so nothing is written.
    for (const auto& [key, value] : records) {
        if (auto checked = check_storage_key(key); !checked)
            return checked;
        // Only the journal's parsed form is needed later; the others are dropped at once.
        auto parsed = check_storage_value(
            key, value, key == journal_key ? arena.storage() : json::storage_ptr());
        if (!parsed)
            return std::unexpected(std::move(parsed.error()));
        // Moving keeps the value's storage pointer, so `journal` refers to arena memory. It must
        // be destroyed before the arena, which its later declaration ensures.
        if (key == journal_key)
            journal.emplace(std::move(*parsed));
    }
    // All upserts and the journal rebuild share one transaction; an error from any of them returns
    // before commit and leaves every table as it was. An empty map still opens and commits a
    // transaction.
    return database.locked([&](Connection& connection) -> std::expected<void, std::string> {
        auto transaction = connection.begin();
        if (!transaction)
            return std::unexpected(std::move(transaction.error()));
        // std::map iterates in key order, so records are written sorted by key, not in the order
        // the caller built them.
        for (const auto& [key, value] : records) {
            if (key == journal_key && journal) {
                if (auto rebuilt = rebuild_journal_tables(connection, *journal); !rebuilt)
                    return rebuilt;
            }
            if (auto written = upsert(connection, key, value); !written)
                return written;
        }
        return transaction->commit();
    });
}

std::expected<bool, std::string> storage_integrity(Database& database) {
    return database.locked([](Connection& connection) -> std::expected<bool, std::string> {
        auto statement = connection.prepare("PRAGMA integrity_check");
        if (!statement)
            return std::unexpected(std::move(statement.error()));
        auto row = statement->step();
        if (!row)
            return std::unexpected(std::move(row.error()));
        // Only the first result row is read. The answer is true only when that row is exactly
        // "ok", and false when there is no row or the row reports a problem.
        return *row && statement->column_text(0) == "ok";
    });
}

} // namespace nox::persistence
