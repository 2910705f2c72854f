/*
 * Registers the storage, sync-outbox, activity-log and correction commands on a CommandRouter,
 * each a lambda that forwards its parsed arguments to the matching persistence function. The
 * router parses and checks the arguments from the names and types given to params, so each body
 * receives typed values. Each body turns the persistence result into a CommandResult: an error
 * text stays an error, a void success becomes null and a value becomes JSON. All bodies share a
 * pointer to one Database, which has to outlive the router's use.
 */
#include "lib/storage_commands.hpp"

#include "persistence/corrections.hpp"
#include "persistence/key_value.hpp"
#include "persistence/outbox.hpp"

namespace nox {

namespace {

// An answer of null for nothing, or the error text.
CommandResult answer(std::expected<void, std::string> done) {
    if (!done)
        return std::unexpected(std::move(done.error()));
    return nullptr;
}

} // namespace

void define_storage_commands(CommandRouter& router, persistence::Database& database) {
    namespace db = persistence;
    // The lambdas copy this pointer, not the Database, so every command works on the caller's one
    // database.
    auto* handle = &database;

    // Key-value storage.
    router.define("storage_get", params<std::string>("key"),
                  [handle](const std::string& key) -> CommandResult {
                      // Three outcomes: a failed read is an error, a key with no record answers
                      // null, and a stored record answers its text as a JSON string.
                      auto value = db::storage_get(*handle, key);
                      if (!value)
                          return std::unexpected(std::move(value.error()));
                      if (!*value)
                          return nullptr;
                      return json::value(std::move(**value));
                  });
    router.define("storage_set", params<std::string, std::string>("key", "value"),
                  [handle](const std::string& key, const std::string& value) -> CommandResult {
                      // The stored value travels as the page's text; the persistence function
                      // decides what it accepts, such as only JSON objects.
                      return answer(db::storage_set(*handle, key, value));
                  });
    router.define("storage_remove", params<std::string>("key"),
                  [handle](const std::string& key) -> CommandResult {
                      return answer(db::storage_remove(*handle, key));
                  });
    router.define("storage_import", params<std::map<std::string, std::string>>("records"),
                  [handle](const std::map<std::string, std::string>& records) -> CommandResult {
                      return answer(db::storage_import(*handle, records));
                  });
    // Answers the persistence check's boolean as is, or its error text.
    router.define("storage_integrity", params<>(), [handle]() -> CommandResult {
        auto healthy = db::storage_integrity(*handle);
        if (!healthy)
            return std::unexpected(std::move(healthy.error()));
        return *healthy;
    });

    // Sync outbox and activity log.
    router.define("sync_outbox_enqueue", params<json::array>("mutations"),
                  [handle](const json::array& mutations) -> CommandResult {
                      return answer(db::sync_outbox_enqueue(*handle, mutations));
                  });
    // UnsignedSize makes the router refuse negative limits before the body runs; the number itself
    // goes through unchanged.
    router.define("sync_outbox_list", params<UnsignedSize>("limit"),
                  [handle](UnsignedSize limit) -> CommandResult {
                      auto mutations = db::sync_outbox_list(*handle, limit.value);
                      if (!mutations)
                          return std::unexpected(std::move(mutations.error()));
                      return json::value(std::move(*mutations));
                  });
    router.define("sync_outbox_acknowledge", params<std::vector<std::string>>("mutationIds"),
                  [handle](const std::vector<std::string>& ids) -> CommandResult {
                      return answer(db::sync_outbox_acknowledge(*handle, ids));
                  });
    router.define(
        "sync_outbox_fail", params<std::vector<std::string>, std::string>("mutationIds", "error"),
        [handle](const std::vector<std::string>& ids, const std::string& error) -> CommandResult {
            return answer(db::sync_outbox_fail(*handle, ids, error));
        });
    // The count is answered as a plain JSON number.
    router.define("sync_outbox_count", params<>(), [handle]() -> CommandResult {
        auto count = db::sync_outbox_count(*handle);
        if (!count)
            return std::unexpected(std::move(count.error()));
        return *count;
    });
    // `detail` arrives as any JSON value; whether the status and detail fit together is for the
    // persistence function to decide.
    router.define("sync_activity_record", params<std::string, json::value>("status", "detail"),
                  [handle](const std::string& status, const json::value& detail) -> CommandResult {
                      return answer(db::sync_activity_record(*handle, status, detail));
                  });
    router.define("sync_activity_list", params<>(), [handle]() -> CommandResult {
        auto entries = db::sync_activity_list(*handle);
        if (!entries)
            return std::unexpected(std::move(entries.error()));
        return json::value(std::move(*entries));
    });

    // Corrections and snapshots.
    router.define("inventory_save_snapshot", params<json::value>("record"),
                  [handle](const json::value& record) -> CommandResult {
                      // Snapshot and correction records come in as raw JSON and are checked field
                      // by field by persistence, not by the router.
                      return answer(db::inventory_save_snapshot(*handle, record));
                  });
    router.define("ocr_record_correction", params<json::value>("record"),
                  [handle](const json::value& record) -> CommandResult {
                      return answer(db::ocr_record_correction(*handle, record));
                  });
    router.define("ocr_clear_corrections", params<>(), [handle]() -> CommandResult {
        return answer(db::ocr_clear_corrections(*handle));
    });
}

} // namespace nox
